// The settings window: the settings page over the same store, in a fixed frame, rebuilt in a new interface language.
#pragma once

#include <QPointer>
#include <QWidget>

class StudioStore;

class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWindow(StudioStore& store, QWidget* parent = nullptr);

    QWidget* page() const { return page_; }
    // Brings the window up, or to the front when it is open.
    void present();

private:
    void refresh();
    void build();

    StudioStore& store_;
    QString language_;
    QPointer<QWidget> page_;
};
