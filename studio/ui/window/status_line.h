// The engine's state, the running job's progress, the model in use and the queue's size, under the page.
#pragma once

#include <QWidget>

class ColorDot;
class QHBoxLayout;
class QLabel;
class QToolButton;
class StudioStore;

class StatusLine : public QWidget {
    Q_OBJECT

public:
    explicit StatusLine(StudioStore& store, QWidget* parent = nullptr);

    // Takes the compact progress pill of the running job into its place before the model text.
    void setProgressPill(QWidget* pill);
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void tint();

    StudioStore& store_;
    ColorDot* dot_;
    QLabel* engine_;
    QHBoxLayout* pillSlot_;
    QLabel* model_;
    QToolButton* queue_;
};
