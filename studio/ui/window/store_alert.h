// The store's alert as a window-modal message box: open while the store holds an alert, over the open sheet if
// there is one. Its "OK", and every other way of dismissing it, clears the alert; clearing it elsewhere closes it.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QMessageBox;
class QWidget;
class StudioStore;

class StoreAlert : public QObject {
    Q_OBJECT

public:
    // presenter gives the window to open over, asked at each opening.
    StoreAlert(StudioStore& store, std::function<QWidget*()> presenter, QObject* parent = nullptr);
    ~StoreAlert() override;

    void refresh();
    // The open message box, or null.
    QMessageBox* box() const;

private:
    void open(const QString& message);

    StudioStore& store_;
    std::function<QWidget*()> presenter_;
    QPointer<QMessageBox> box_;
};
