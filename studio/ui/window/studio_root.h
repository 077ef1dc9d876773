// The content of the studio window: the split view of sidebar and detail column, rebuilt whole when the interface
// language changes, with the store's sheets and alert over it. Each time it is shown it starts the engine check and
// loads the selected take; opening the voice wizard stops playback.
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/kit/view_platform.h"

class SheetHost;
class StoreAlert;
class StudioSplitView;
class StudioStore;

class StudioRoot : public QWidget {
    Q_OBJECT

public:
    StudioRoot(StudioStore& store, ViewPlatform platform, QWidget* parent = nullptr);
    ~StudioRoot() override;

    StudioSplitView* splitView() const;
    SheetHost& sheets() const { return *sheets_; }
    StoreAlert& alert() const { return *alert_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void build();
    void startUp();

    StudioStore& store_;
    ViewPlatform platform_;
    QString language_;
    QPointer<StudioSplitView> splitView_;
    SheetHost* sheets_;
    StoreAlert* alert_;
};
