/*
 * Checks how the library pages keep their widgets while the store changes, how long lists are
 * built a batch at a time, and whether an open card menu survives a change to another card. Each
 * test writes a workspace, opens a store on it and shows real pages over that store. Changes made
 * in the store reach a page through the event loop, so the tests settle before they count or look.
 * The number of rows built is read from the page's own cards() or rows().
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "page_store_fixture.h"
#include "ui/pages/export_row.h"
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
        // workspaceWith already supplies "Narration", so this makes two project cards, the number
        // the menu test below asserts.
        VoiceProject other;
        other.name = QStringLiteral("Second");
        workspace.projects.push_back(other);
        workspace.voices = {VoiceProfile{.name = QStringLiteral("Mira"), .reference = QStringLiteral("Voices/m.wav")}};
        // The record points at the take's own WAV file, so the exports row stands for a file that
        // exists.
        workspace.exports = {ExportRecord{.name = QStringLiteral("Hello"), .format = QStringLiteral("WAV"),
                                          .path = library().url(take.path)}};
        open(workspace);
    }
};

TEST_F(PageUpdatesTest, AChangeThatTouchesNoRowCreatesNoWidgetOnAnyPage) {
    openFullLibrary();
    // These are factories, not finished pages, so one page at a time is alive and each is built on
    // the store as the earlier rounds left it.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> pages{
        {"history", [this] { return shown<QWidget>(std::make_unique<HistoryScreen>(*store, views.platform())); }},
        {"projects", [this] { return shown<QWidget>(std::make_unique<ProjectsScreen>(*store)); }},
        {"voices", [this] { return shown<QWidget>(std::make_unique<VoicesScreen>(*store)); }},
        {"exports", [this] { return shown<QWidget>(std::make_unique<ExportsScreen>(*store)); }},
    };
    // Each change alters state that no row or card displays, so a page has no reason to build a
    // widget for it.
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

TEST_F(PageUpdatesTest, LongListsBuildRowsAsTheyComeIntoViewAndEachShowStartsWithTheFirst) {
    constexpr std::size_t items = 150;
    Workspace workspace = workspaceWith({});
    for (std::size_t i = 0; i < items; ++i) {
        const QString name = QStringLiteral("Item %1").arg(i);
        workspace.projects.push_back(VoiceProject{.name = name});
        workspace.voices.push_back(VoiceProfile{.name = name, .reference = QStringLiteral("Voices/%1.wav").arg(i)});
        workspace.exports.push_back(ExportRecord{.name = name, .format = QStringLiteral("WAV"), .path = path(name)});
    }
    open(workspace);
    // Each page shown, with the count of its rows built so far.
    using Shown = std::pair<std::unique_ptr<QWidget>, std::function<std::size_t()>>;
    // The raw pointer is taken before the move and stays valid after it, because only ownership
    // moves. It also keeps the concrete page type, which the QWidget pointer in the pair loses, so
    // built can still reach cards() or rows().
    const auto showing = [](auto page, auto built) {
        auto* raw = page.get();
        return Shown{std::move(page), [raw, built] { return std::size_t(built(*raw)); }};
    };
    const std::vector<std::pair<const char*, std::function<Shown()>>> pages{
        {"projects",
         [&] {
             return showing(shown(std::make_unique<ProjectsScreen>(*store)), [](auto& p) { return p.cards().size(); });
         }},
        {"voices",
         [&] {
             return showing(shown(std::make_unique<VoicesScreen>(*store)), [](auto& p) { return p.cards().size(); });
         }},
        {"exports",
         [&] {
             return showing(shown(std::make_unique<ExportsScreen>(*store)), [](auto& p) { return p.rows().size(); });
         }},
    };
    for (const auto& [name, make] : pages) {
        const auto [page, built] = make();
        const std::size_t first = built();
        EXPECT_GT(first, 0u) << name;
        // With 150 items the first batch must stay below 75 rows, which rules out a page that
        // builds everything at once.
        EXPECT_LT(first, items / 2) << name;
        QScrollBar* bar = page->findChild<QScrollArea*>()->verticalScrollBar();
        // A single step down does not bring the end of the built rows near, so no further batch
        // may be added.
        bar->setValue(bar->singleStep());
        settle();
        EXPECT_EQ(built(), first) << name;
        // Each new batch raises the maximum, so one jump to the end is not enough. Forty rounds
        // reach all 150 items as long as a round adds at least four rows.
        for (int scrolls = 0; scrolls < 40; ++scrolls) {
            bar->setValue(bar->maximum());
            settle();
        }
        // The projects page has 151 cards, the 150 added here and the "Narration" project from
        // workspaceWith.
        EXPECT_EQ(built(), name == std::string("projects") ? items + 1 : items) << name;
        EXPECT_EQ(widgetsCreatedBy([this] { store->showNotice(QStringLiteral("Saved.")); }), 0) << name;
        page->hide();
        page->show();
        settle();
        EXPECT_EQ(bar->value(), 0) << name;
        EXPECT_EQ(built(), first) << name;
    }
}

// A view taller than the first batch of rows builds the rows that fill it without being scrolled.
TEST_F(PageUpdatesTest, AViewTallerThanTheFirstRowsFillsItself) {
    Workspace workspace = workspaceWith({});
    for (int i = 0; i < 150; ++i) {
        workspace.exports.push_back(ExportRecord{.name = QString::number(i), .format = QStringLiteral("WAV"),
                                                 .path = path(QString::number(i))});
    }
    open(workspace);
    const auto page = shown(std::make_unique<ExportsScreen>(*store));
    const qsizetype first = page->rows().size();
    // No scroll bar is moved here, so the resize alone has to bring the missing rows.
    page->resize(1000, 8000);
    settle();
    const QWidget* last = page->rows().back();
    EXPECT_GT(page->rows().size(), first);
    // The position is mapped to page coordinates: the last row starting below 8000 means the rows
    // fill the whole height.
    EXPECT_GT(last->mapTo(page.get(), QPoint(0, 0)).y(), 8000);
}

TEST_F(PageUpdatesTest, ACardMenuStaysOpenWhileAnotherProjectChanges) {
    openFullLibrary();
    const auto page = shown(std::make_unique<ProjectsScreen>(*store));
    ASSERT_EQ(page->cards().size(), 2u);
    // QPointer becomes null when the card is destroyed, so the later check catches a page that
    // replaces its cards instead of updating them.
    QPointer<ProjectCard> card = page->cards().front();
    const QUuid other = page->cards().back()->project();
    // popup() returns at once, unlike exec(), so the test can go on changing the store while the
    // menu is open.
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
