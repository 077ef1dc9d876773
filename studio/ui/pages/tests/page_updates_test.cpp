#include <gtest/gtest.h>

#include <QMenu>
#include <QPointer>

#include "page_store_fixture.h"
#include "ui/pages/exports_screen.h"
#include "ui/pages/history_screen.h"
#include "ui/pages/project_card.h"
#include "ui/pages/projects_screen.h"
#include "ui/pages/voices_screen.h"

namespace {

class PageUpdatesTest : public PageStoreFixture {
protected:
    // A take, a second project, a voice and an export: a row or card on every page.
    void openFullLibrary() {
        AudioTake take = takeWithFile(QStringLiteral("Hello"), *fakes.now);
        Workspace workspace = workspaceWith({take});
        VoiceProject other;
        other.name = QStringLiteral("Second");
        workspace.projects.push_back(other);
        workspace.voices = {VoiceProfile{.name = QStringLiteral("Mira"), .reference = QStringLiteral("Voices/m.wav")}};
        workspace.exports = {ExportRecord{.name = QStringLiteral("Hello"), .format = QStringLiteral("WAV"),
                                          .path = library().url(take.path)}};
        open(workspace);
    }
};

TEST_F(PageUpdatesTest, AChangeThatTouchesNoRowCreatesNoWidgetOnAnyPage) {
    openFullLibrary();
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> pages{
        {"history", [this] { return shown<QWidget>(std::make_unique<HistoryScreen>(*store, views.platform())); }},
        {"projects", [this] { return shown<QWidget>(std::make_unique<ProjectsScreen>(*store)); }},
        {"voices", [this] { return shown<QWidget>(std::make_unique<VoicesScreen>(*store)); }},
        {"exports", [this] { return shown<QWidget>(std::make_unique<ExportsScreen>(*store)); }},
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"notice", [this] { store->showNotice(QStringLiteral("Saved.")); }},
        {"saving", [this] { store->save(false); }},
        {"update progress", [this] { store->updater().setStatus({UpdateStatus::Downloading{.progress = 0.5}}); }},
        {"settings", [this] { store->editWorkspace([](Workspace& w) { w.cpuThreads = 3; }); }},
    };
    for (const auto& [page, make] : pages) {
        const std::unique_ptr<QWidget> shownPage = make();
        for (const auto& [name, change] : changes) EXPECT_EQ(widgetsCreatedBy(change), 0) << page << " / " << name;
    }
}

TEST_F(PageUpdatesTest, ACardMenuStaysOpenWhileAnotherProjectChanges) {
    openFullLibrary();
    const auto page = shown(std::make_unique<ProjectsScreen>(*store));
    ASSERT_EQ(page->cards().size(), 2u);
    QPointer<ProjectCard> card = page->cards().front();
    const QUuid other = page->cards().back()->project();
    card->menu()->popup(card->mapToGlobal(QPoint(10, 10)));
    settle();
    ASSERT_TRUE(card->menu()->isVisible());

    store->showNotice(QStringLiteral("Saved."));
    store->renameProject(other, QStringLiteral("Renamed"));
    settle();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->menu()->isVisible());
    EXPECT_EQ(page->cards().size(), 2u);
    card->menu()->close();
}

}  // namespace
