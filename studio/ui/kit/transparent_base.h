// Editors drawn on their parent's fill. Only the base role is set on the widget's own palette, so every other role,
// the text colour among them, still follows the application's scheme; a style sheet would freeze them at the scheme
// the widget was polished in.
#pragma once

class QWidget;

void setTransparentBase(QWidget& widget);
