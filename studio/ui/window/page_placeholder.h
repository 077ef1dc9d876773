// Stands for a page whose view is not built yet: its title in the middle of the page area.
#pragma once

#include <QWidget>

class PagePlaceholder : public QWidget {
    Q_OBJECT

public:
    explicit PagePlaceholder(const QString& title, QWidget* parent = nullptr);
};
