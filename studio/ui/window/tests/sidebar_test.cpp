/*
 * Drives the sidebar through clicks, arrow keys and store edits, and checks both directions: input
 * changes the store's page or project, and store changes reach the rows, the badge and the labels.
 * The helpers reduce the sidebar to lists of names, so one comparison covers which entries are
 * present, their order and the absence of others. Nearly every change is followed by settle()
 * before the sidebar is read again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "ui/window/label_button.h"
#include "ui/window/recent_project_row.h"
#include "window_fixture.h"

namespace {

class SidebarTest : public WindowFixture {
protected:
    // Dereferences the split view's sidebar, so a test must call open() first.
    Sidebar& sidebar() const { return *splitView().sidebar(); }

    QStringList recentNames() const {
        QStringList names;
        for (const RecentProjectRow* row : sidebar().recentRows()) names << row->name();
        return names;
    }

    QStringList marked() const {
        QStringList names;
        for (const RecentProjectRow* row : sidebar().recentRows()) {
            if (row->isMarked()) names << row->name();
        }
        return names;
    }

    // Returns every selected page, so a comparison with one name also rules out a second
    // selection. Pages without a row in the sidebar are skipped.
    QStringList selectedPages() const {
        QStringList pages;
        for (AppPage page : AppPageInfo::allCases) {
            if (sidebar().pageRow(page) && sidebar().pageRow(page)->isSelected()) pages << AppPageInfo::rawValue(page);
        }
        return pages;
    }

    // Projects "P1" to "Pn", each with one segment.
    static Workspace projects(int count) {
        // The count must be at least 1, because front() on an empty list is undefined.
        Workspace w;
        for (int i = 1; i <= count; ++i) w.projects.push_back(VoiceProject{.name = QStringLiteral("P%1").arg(i)});
        w.selectedProject = w.projects.front().id;
        w.completedOnboarding = true;
        return w;
    }
};

TEST_F(SidebarTest, OffersTheFirstFiveProjectsAndMarksTheSelectedOneOnlyAmongThem) {
    Workspace w = projects(7);
    // Qt can read an ampersand as a shortcut mark and <b> as rich text; the name must come through
    // unchanged.
    w.projects[2].name = QStringLiteral("Q&A <b>");
    // Index 6 is "P7", outside the five rows shown, so no row may be marked.
    w.selectedProject = w.projects[6].id;
    open(w);
    EXPECT_EQ(recentNames(), QStringList({"P1", "P2", "Q&A <b>", "P4", "P5"}));
    EXPECT_EQ(marked(), QStringList());

    sidebar().recentRows()[2]->click();
    settle();
    EXPECT_EQ(store->project()->name, "Q&A <b>");
    EXPECT_EQ(store->page(), AppPage::studio);
    EXPECT_EQ(marked(), QStringList({"Q&A <b>"}));
    EXPECT_EQ(sidebar().recentRows()[2]->accessibleName(), "Q&A <b>");
}

TEST_F(SidebarTest, TheHistoryBadgeCountsEveryTakeAndGoesWithTheLast) {
    Workspace w = projects(2);
    open(w);
    LabelButton* history = sidebar().pageRow(AppPage::history);
    EXPECT_EQ(history->countText(), "");

    store->editWorkspace([](Workspace& w) {
        // Taking i modulo 2 gives each of the two projects six takes, so a badge of 12 has to add
        // up across projects.
        for (int i = 0; i < 12; ++i) w.projects[i % 2].segments.front().takes.push_back(AudioTake{});
    });
    settle();
    EXPECT_EQ(history->countText(), "12");

    store->editWorkspace([](Workspace& w) {
        for (VoiceProject& p : w.projects) p.segments.front().takes.clear();
    });
    settle();
    EXPECT_EQ(history->countText(), "");
}

TEST_F(SidebarTest, TheSettingsButtonLeavesNoRowSelectedAndARowSelectsItsPage) {
    open();
    EXPECT_EQ(selectedPages(), QStringList({"Studio"}));
    sidebar().settingsButton()->click();
    settle();
    EXPECT_EQ(store->page(), AppPage::settings);
    // The settings page is open, yet none of the page rows may claim the selection.
    EXPECT_EQ(selectedPages(), QStringList());

    sidebar().pageRow(AppPage::history)->click();
    settle();
    EXPECT_EQ(store->page(), AppPage::history);
    EXPECT_EQ(selectedPages(), QStringList({"History"}));
    // Pressing the selected row keeps its page.
    sidebar().pageRow(AppPage::history)->click();
    settle();
    EXPECT_EQ(store->page(), AppPage::history);
}

TEST_F(SidebarTest, UpAndDownMoveBetweenThePageRowsAndOpenTheirPages) {
    open();
    struct Step {
        Qt::Key key;
        AppPage page;
    };
    sidebar().pageRow(AppPage::studio)->setFocus();
    // The first step presses Up on the top row and must stay on studio. The second Down that
    // expects exports presses on the last row and must stay there too, so the movement does not
    // wrap round. The final Up shows that the extra press was not stored up.
    for (const Step step : {Step{Qt::Key_Up, AppPage::studio}, {Qt::Key_Down, AppPage::projects},
                            {Qt::Key_Down, AppPage::history}, {Qt::Key_Down, AppPage::voices},
                            {Qt::Key_Down, AppPage::exports}, {Qt::Key_Down, AppPage::exports},
                            {Qt::Key_Up, AppPage::voices}}) {
        // The key goes to whatever holds the focus, so each step also depends on the previous one
        // having moved it.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        settle();
        EXPECT_EQ(store->page(), step.page) << AppPageInfo::rawValue(step.page).toStdString();
        EXPECT_EQ(QApplication::focusWidget(), sidebar().pageRow(step.page));
    }
}

TEST_F(SidebarTest, ANewLanguageChangesEveryTextButTheStudiosName) {
    open();
    // Looks the labels up afresh on each call, so it also works if the language change replaces
    // them.
    const auto texts = [this] {
        QStringList shown;
        for (const QLabel* label : sidebar().findChildren<QLabel*>()) shown << label->text();
        return shown;
    };
    const QStringList english = texts();
    for (const char* text : {"Fennimar", "VOICE STUDIO", "Projects", "Recent projects", "Voice studio",
                             "My voices", "Private by default", "Voice files stay on this computer.", "Settings"}) {
        EXPECT_TRUE(english.contains(QString::fromUtf8(text))) << text;
    }

    store->setLanguage(QStringLiteral("my"));
    settle();
    const QStringList burmese = texts();
    EXPECT_TRUE(burmese.contains("Fennimar"));
    EXPECT_TRUE(burmese.contains("VOICE STUDIO"));
    for (L10n::Key key : {L10n::Key::projects, L10n::Key::recentProjects, L10n::Key::studio, L10n::Key::myVoices,
                          L10n::Key::privateByDefault, L10n::Key::voiceFilesStay, L10n::Key::settings}) {
        const QString text = store->tr(key);
        // A text missing a translation and falling back to English would be found in the earlier
        // list and fail here. The next check then looks for the translated text on screen.
        EXPECT_FALSE(english.contains(text)) << text.toStdString();
        EXPECT_TRUE(burmese.contains(text)) << text.toStdString();
    }
}

}  // namespace
