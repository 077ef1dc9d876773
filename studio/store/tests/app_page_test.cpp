#include "store/app_page.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

TEST(AppPageTest, RawValuesAreExactIdentifiersInSidebarOrder) {
    QStringList raws;
    for (AppPage page : AppPageInfo::allCases) raws << AppPageInfo::rawValue(page);
    EXPECT_EQ(raws, (QStringList{"Studio", "Projects", "History", "My Voices", "Exports", "Settings"}));
    EXPECT_EQ(AppPageInfo::symbol(AppPage::history), "clock.arrow.circlepath");

    for (AppPage page : AppPageInfo::allCases) EXPECT_EQ(AppPageInfo::fromRawValue(AppPageInfo::rawValue(page)), page);
    for (const char* other : {"my voices", "voices", "", "Studio "}) {
        EXPECT_EQ(AppPageInfo::fromRawValue(other), std::nullopt) << other;
    }
}

}  // namespace
