// The store's notice under the top bar, until the user dismisses it or the store replaces or clears it.
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class StudioStore;

class NoticeBanner : public QWidget {
    Q_OBJECT

public:
    explicit NoticeBanner(StudioStore& store, QWidget* parent = nullptr);

    // Shown only while the store holds a notice.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void tint();

    StudioStore& store_;
    QLabel* icon_;
    QLabel* text_;
    QToolButton* dismiss_;
};
