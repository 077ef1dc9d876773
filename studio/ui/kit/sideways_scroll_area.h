// A row that scrolls sideways without scroll bars (chips, presets). A wheel turned either way, with or without
// Shift, scrolls it sideways, so a mouse reaches what lies past its edge; at either end the wheel goes on to the
// page around it.
#pragma once

#include <QScrollArea>

class SidewaysScrollArea : public QScrollArea {
    Q_OBJECT

public:
    // Around content, as high as the content wants to be.
    explicit SidewaysScrollArea(QWidget* content, QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
