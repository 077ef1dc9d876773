// Sheets of a fixed width whose height follows what they show.
#pragma once

class QWidget;

// Gives the sheet that width and the height its layout needs at it; called again whenever a block appears or goes.
void fitHeightToWidth(QWidget& sheet, int width);
