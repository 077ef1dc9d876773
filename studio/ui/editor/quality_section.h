// The quality rows of the inspector: quick, balanced or detailed, and the steps and processor they mean.
#pragma once

#include <QWidget>

class QLabel;
class SegmentedControl;
class StudioStore;

class QualitySection : public QWidget {
    Q_OBJECT

public:
    explicit QualitySection(StudioStore& store, QWidget* parent = nullptr);

    void refresh();

    SegmentedControl* picker() const { return picker_; }
    QLabel* caption() const { return caption_; }

private:
    StudioStore& store_;
    QLabel* heading_;
    SegmentedControl* picker_;
    QLabel* caption_;
};
