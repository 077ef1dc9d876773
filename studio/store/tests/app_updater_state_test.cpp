#include <gtest/gtest.h>

#include "store_fixture.h"

namespace {

AppUpdateInfo release(const QString& version) { return AppUpdateInfo{.version = version, .build = 4, .dmgUrl = "https://example.invalid/a.tar.gz"}; }

TEST(UpdateStatusTest, EqualityComparesPayloadsButNotTheDownloadSpeed) {
    using S = UpdateStatus;
    EXPECT_EQ(S{}, S{S::Idle{}});
    EXPECT_EQ((S{S::Downloading{0.5, 5, 10, 1.0}}), (S{S::Downloading{0.5, 5, 10, 9.0}}));
    EXPECT_NE((S{S::Downloading{0.5, 5, 10, 1.0}}), (S{S::Downloading{0.5, 6, 10, 1.0}}));
    EXPECT_EQ((S{S::Downloaded{"/a", release("1.2")}}), (S{S::Downloaded{"/a", release("1.2")}}));
    EXPECT_NE((S{S::Downloaded{"/a", release("1.2")}}), (S{S::Downloaded{"/b", release("1.2")}}));
    EXPECT_NE((S{S::UpdateAvailable{release("1.2")}}), (S{S::UpdateAvailable{release("1.3")}}));
    EXPECT_NE((S{S::Failed{"x"}}), (S{S::Failed{"y"}}));
    EXPECT_NE(S{S::Checking{}}, S{S::UpToDate{}});
}

class AppUpdaterStateTest : public StoreFixture {};

TEST_F(AppUpdaterStateTest, TheDerivedFlagsFollowTheStatusAndEveryChangeIsAnnounced) {
    using S = UpdateStatus;
    struct Case {
        const char* name;
        S status;
        bool hasUpdate, isDownloading, isDownloaded;
    };
    const Case cases[] = {
        {"update available", S{S::UpdateAvailable{release("1.2")}}, true, false, false},
        {"downloading", S{S::Downloading{}}, true, true, false},
        {"downloaded", S{S::Downloaded{"/a", release("1.2")}}, true, false, true},
        {"failed", S{S::Failed{"x"}}, false, false, false},
        {"idle", S{S::Idle{}}, false, false, false},
        {"checking", S{S::Checking{}}, false, false, false},
        {"up to date", S{S::UpToDate{}}, false, false, false},
        {"installing", S{S::Installing{}}, false, false, false},
    };
    AppUpdater updater(nullptr, resources(), fakes.platform());
    EXPECT_EQ(updater.status(), S{});
    EXPECT_EQ(updater.updateInfo(), std::nullopt);
    EXPECT_EQ(updater.lastCheckDate(), std::nullopt);
    int changes = 0, statusChanges = 0;
    QObject::connect(&updater, &AppUpdater::changed, [&] { ++changes; });
    QObject::connect(&updater, &AppUpdater::statusChanged, [&] { ++statusChanges; });
    for (const Case& c : cases) {
        updater.setStatus(c.status);
        EXPECT_EQ(updater.hasUpdate(), c.hasUpdate) << c.name;
        EXPECT_EQ(updater.isDownloading(), c.isDownloading) << c.name;
        EXPECT_EQ(updater.isDownloaded(), c.isDownloaded) << c.name;
    }
    updater.setUpdateInfo(release("1.2"));
    updater.setLastCheckDate(*fakes.now);
    EXPECT_EQ(statusChanges, 8);
    EXPECT_EQ(changes, 10);
    EXPECT_EQ(updater.updateInfo(), release("1.2"));

    const auto store = makeStore();
    updater.setStore(store.get());
    EXPECT_EQ(updater.store(), store.get());
}

}  // namespace
