/*
 * Turns an AppPage into a newly allocated widget wired to the store. The studio page takes its own
 * route, because its editor is handed functions that build the inspector and the playback bar; the
 * other pages go through one switch and get an object name from the page's raw value. The widget
 * is returned without a parent, so the caller has to place it in a layout or otherwise own it.
 */
#include "ui/window/page_factory.h"

#include "ui/editor/playback_bar.h"
#include "ui/editor/studio_editor.h"
#include "ui/editor/voice_column.h"
#include "ui/pages/exports_screen.h"
#include "ui/pages/history_screen.h"
#include "ui/pages/projects_screen.h"
#include "ui/pages/settings_screen.h"
#include "ui/pages/voices_screen.h"

namespace {

EditorPanels studioPanels() {
    return {.inspector = [](StudioStore& store, ViewPlatform platform) -> QWidget* {
                return new VoiceInspector(store, std::move(platform));
            },
            .playbackBar = [](StudioStore& store, AudioPlayer& player, std::optional<QUuid> segment) -> QWidget* {
                return new PlaybackBar(store, player, segment);
            }};
}

// The studio page is no library page: it has its own name and panels.
QWidget* libraryPage(StudioStore& store, const ViewPlatform& platform, AppPage page) {
    switch (page) {
        case AppPage::projects: return new ProjectsScreen(store);
        case AppPage::history: return new HistoryScreen(store, platform);
        case AppPage::voices: return new VoicesScreen(store);
        case AppPage::exports: return new ExportsScreen(store);
        case AppPage::settings: return new SettingsScreen(store, platform);
        // Listed without a default label, so a compiler can warn when a new AppPage has no case
        // here.
        case AppPage::studio: break;
    }
    return nullptr;
}

}  // namespace

QWidget* createPage(StudioStore& store, const ViewPlatform& platform, AppPage page) {
    if (page == AppPage::studio) return new StudioEditor(store, platform, studioPanels());
    QWidget* widget = libraryPage(store, platform, page);
    // The studio has already returned, so the switch has a widget for each page that gets here. A
    // new page needs its case there first, as the pointer is used without a null test.
    widget->setObjectName(QStringLiteral("page.") + AppPageInfo::rawValue(page));
    return widget;
}
