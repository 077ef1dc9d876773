#include "ui/window/studio_root.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include "store/studio_store.h"
#include "ui/kit/sheet_host.h"
#include "ui/window/sheet_factory.h"
#include "ui/window/store_alert.h"
#include "ui/window/studio_split_view.h"

StudioRoot::StudioRoot(StudioStore& store, ViewPlatform platform, QWidget* parent)
    : QWidget(parent),
      store_(store),
      platform_(std::move(platform)),
      sheets_(new SheetHost(store, *this,
                            [this](SheetKind kind, StudioStore& store, QWidget* window) {
                                return createSheet(kind, store, platform_, window);
                            })),
      alert_(new StoreAlert(
          store, [this]() -> QWidget* { return sheets_->current() ? sheets_->current() : window(); }, this)) {
    setObjectName(QStringLiteral("studioRoot"));
    setMinimumSize(1020, 700);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    build();
    connect(&store_, &StudioStore::changed, this, &StudioRoot::refresh);
    connect(&store_, &StudioStore::voiceWizardVisibleChanged, this, [this] {
        if (store_.voiceWizardVisible()) store_.player().stop();
    });
}

StudioRoot::~StudioRoot() = default;

StudioSplitView* StudioRoot::splitView() const { return splitView_; }

// Each time the root is put in the window; a window brought back from the taskbar shows it spontaneously and has
// kept it all along.
void StudioRoot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) QMetaObject::invokeMethod(this, &StudioRoot::startUp, Qt::QueuedConnection);
}

// An alert the store raised while starting opens now, over the shown window.
void StudioRoot::startUp() {
    alert_->refresh();
    store_.verifyEngine();
    store_.loadSelectedAudio(false);
}

void StudioRoot::refresh() {
    if (store_.workspace().effectiveLanguage() != language_) build();
    splitView_->refresh();
    alert_->refresh();
}

// The old split view may be running the very handler that changed the language, so it goes once the event loop
// turns; hidden until then, and refreshed no more, so nothing reaches into its pages.
void StudioRoot::build() {
    language_ = store_.workspace().effectiveLanguage();
    if (splitView_) {
        splitView_->hide();
        splitView_->deleteLater();
    }
    splitView_ = new StudioSplitView(store_, platform_);
    layout()->addWidget(splitView_);
}
