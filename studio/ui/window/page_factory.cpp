#include "ui/window/page_factory.h"

#include "ui/editor/playback_bar.h"
#include "ui/editor/studio_editor.h"
#include "ui/editor/voice_inspector.h"
#include "ui/pages/exports_screen.h"
#include "ui/pages/history_screen.h"
#include "ui/pages/settings_screen.h"
#include "ui/window/page_placeholder.h"
#include "ui/window/page_title.h"

namespace {

EditorPanels studioPanels() {
    return {.inspector = [](StudioStore& store, ViewPlatform platform) -> QWidget* {
                return new VoiceInspector(store, std::move(platform));
            },
            .playbackBar = [](StudioStore& store, AudioPlayer& player, std::optional<QUuid> segment) -> QWidget* {
                return new PlaybackBar(store, player, segment);
            }};
}

}  // namespace

QWidget* createPage(StudioStore& store, const ViewPlatform& platform, AppPage page) {
    if (page == AppPage::studio) return new StudioEditor(store, platform, studioPanels());
    QWidget* widget = nullptr;
    if (page == AppPage::history) {
        widget = new HistoryScreen(store, platform);
    } else if (page == AppPage::exports) {
        widget = new ExportsScreen(store);
    } else if (page == AppPage::settings) {
        widget = new SettingsScreen(store, platform);
    } else {
        widget = new PagePlaceholder(pageTitle(store, page));
    }
    widget->setObjectName(QStringLiteral("page.") + AppPageInfo::rawValue(page));
    return widget;
}
