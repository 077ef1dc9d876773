/*
 * Renders the five library pages, each in the light and the dark scheme, at one fixed size. One
 * window serves the whole run: the scheme is applied first, then each page is selected, settled
 * and snapshotted.
 */
#include <gtest/gtest.h>

#include "page_library_fixture.h"
#include "ui/kit/snapshot.h"
#include "ui/kit/theme.h"
#include "window_fixture.h"

namespace {

class PageSnapshotTest : public WindowFixture {
protected:
    // Theme::apply outlives the test and the loop ends on dark, so light is put back for whatever
    // runs next.
    ~PageSnapshotTest() override { Theme::apply(ColorScheme::light); }
};

// The library pages in the root at its design size, over the shared library with its long and Burmese names.
TEST_F(PageSnapshotTest, TheLibraryPagesInBothSchemes) {
    open(pageLibraryWorkspace(library(), path(QStringLiteral("Exports")), *fakes.now));
    // The difference between window and root is what surrounds the root; adding it makes the root
    // itself 1240 by 850.
    window->resize(QSize(1240, 850) + window->size() - root().size());
    for (const auto& [scheme, suffix] : {std::pair(ColorScheme::light, ""), std::pair(ColorScheme::dark, "-dark")}) {
        Theme::apply(scheme);
        for (const auto& [page, name] : {std::pair(AppPage::history, QStringLiteral("page-history")),
                                         std::pair(AppPage::projects, QStringLiteral("page-projects")),
                                         std::pair(AppPage::voices, QStringLiteral("page-voices")),
                                         std::pair(AppPage::exports, QStringLiteral("page-exports")),
                                         std::pair(AppPage::settings, QStringLiteral("page-settings"))}) {
            store->setPage(page);
            settle();
            EXPECT_EQ(snapshot(root(), QSize(1240, 850), name + QLatin1String(suffix)).size(), QSize(1240, 850));
        }
    }
}

}  // namespace
