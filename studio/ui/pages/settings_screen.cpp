/*
 * Builds the settings page as one widget inside a scroll area and replaces that widget whole when
 * the interface language changes. content() makes the heading and groups with the store's current
 * texts; the constructor calls it once and refresh() again for each new language. language_
 * remembers which language the present content was built in.
 */
#include "ui/pages/settings_screen.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include "store/studio_store.h"
#include "ui/kit/column_scroll_area.h"
#include "ui/kit/page_heading.h"
#include "ui/kit/verbatim_text.h"
#include "ui/pages/about_group.h"
#include "ui/pages/hardware_group.h"
#include "ui/pages/workspace_group.h"

namespace {

// Titles shown verbatim: "&" makes no mnemonic.
QGroupBox* group(const QString& title, QWidget* body) {
    auto* box = new QGroupBox(Verbatim::actionText(title));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(body);
    return box;
}

}  // namespace

// content() runs inside this list and uses store_ and platform_, so both must stay declared before
// scroll_: members are initialised in the order of their declaration.
SettingsScreen::SettingsScreen(StudioStore& store, ViewPlatform platform, QWidget* parent)
    : QWidget(parent), store_(store), platform_(std::move(platform)), language_(store.workspace().effectiveLanguage()),
      scroll_(columnScrollArea(content())) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scroll_);
    connect(&store_, &StudioStore::workspaceChanged, this, &SettingsScreen::refresh);
}

// Returns a widget without a parent; the scroll area it is given to takes ownership.
QWidget* SettingsScreen::content() {
    auto* hardware = new HardwareGroup(store_);
    hardware->setObjectName(QStringLiteral("hardware"));
    auto* workspace = new WorkspaceGroup(store_, platform_);
    workspace->setObjectName(QStringLiteral("workspace"));
    auto* about = new AboutGroup(store_);
    about->setObjectName(QStringLiteral("about"));

    auto* page = new QWidget;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(30, 30, 30, 30);
    stack->setSpacing(24);
    stack->addWidget(new PageHeading(store_.tr(L10n::Key::settings), store_.tr(L10n::Key::settingsTitle),
                                     store_.tr(L10n::Key::settingsSubtitle)));
    stack->addWidget(group(store_.tr(L10n::Key::hardwareManager), hardware));
    stack->addWidget(group(store_.tr(L10n::Key::workspaceDiagnostics), workspace));
    stack->addWidget(group(QStringLiteral("About & updates"), about));
    stack->addStretch();
    return page;
}

// The old content may be running the handler that changed the language: it goes once the event loop turns.
void SettingsScreen::refresh() {
    const QString language = store_.workspace().effectiveLanguage();
    // The signal also comes for changes that have nothing to do with language. Without this return
    // each of them would rebuild the page and throw the user back to the top.
    if (language == language_) return;
    language_ = language;
    // takeWidget() hands the old content over undeleted. Calling setWidget() with it still in
    // place would delete it at once, in the middle of a handler that may belong to it.
    QWidget* old = scroll_->takeWidget();
    old->hide();
    old->deleteLater();
    scroll_->setWidget(content());
    scroll_->verticalScrollBar()->setValue(0);
}

// The page is kept between visits in the studio window; each visit starts at its top.
void SettingsScreen::showEvent(QShowEvent* event) {
    // Restoring a minimised window sends a spontaneous show, which keeps the reader's place.
    if (!event->spontaneous()) scroll_->verticalScrollBar()->setValue(0);
    QWidget::showEvent(event);
}
