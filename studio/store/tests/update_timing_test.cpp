/*
 * Checks when the updater contacts the feed unasked, and what such a check may do to the status on
 * show. A background check can start from checkIfDue(), from the application becoming active or
 * from a periodic timer. It is held back by the user's setting, by suppression for the process and
 * by the fifteen-minute spacing, while a check the user asks for goes ahead. A fake clock measures
 * the spacing, and the test server's request count shows whether a check took place.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "store/automatic_update_checks.h"
#include "store/update_feed.h"
#include "updater_fixture.h"

namespace {

using S = UpdateStatus;
using std::chrono::milliseconds;

class UpdateTimingTest : public UpdaterFixture {
protected:
    UpdateTimingTest() { serveFeed(feed("1.2.0", 1)); }

    // Whether checkIfDue() sent a request.
    bool checksWhenDue() {
        const size_t before = server.requests.size();
        updater().checkIfDue();
        // A check that starts sets this status before checkIfDue() returns, so any other status
        // means that none began.
        if (!updater().status().is<S::Checking>()) return false;
        EXPECT_TRUE(checkEnded());
        return server.requests.size() == before + 1;
    }

    // Moves the last check back and leaves the clock alone.
    void lastCheckedSecondsAgo(qint64 seconds) { updater().setLastCheckDate(fakes.now->addSecs(-seconds)); }
};

TEST_F(UpdateTimingTest, ABackgroundCheckIsDueFifteenMinutesAfterTheLastOneEnded) {
    EXPECT_TRUE(checksWhenDue());
    EXPECT_EQ(updater().lastCheckDate(), *fakes.now);
    EXPECT_FALSE(checksWhenDue());
    // The limit is inclusive: 899 seconds are too few, 900 are enough.
    lastCheckedSecondsAgo(899);
    EXPECT_FALSE(checksWhenDue());
    lastCheckedSecondsAgo(900);
    EXPECT_TRUE(checksWhenDue());
}

TEST_F(UpdateTimingTest, WithAutomaticChecksOffOnlyTheUserChecks) {
    store->editWorkspace([](Workspace& w) { w.autoCheckUpdates = false; });
    updater().setPeriodicDelays(milliseconds(1), milliseconds(1));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(checksWhenDue());
    // Room for many ticks of the 1 ms timer, none of which may send a request.
    runEventLoop(30);
    EXPECT_TRUE(server.requests.empty());

    store->checkForUpdates(true);
    ASSERT_TRUE(checkEnded());
    EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(UpdateTimingTest, SuppressedForTheProcessOnlyTheUserChecksAndTheSettingStaysAsStored) {
    // The flag belongs to the process, not to the fixture. The destructor clears it even when an
    // ASSERT leaves the test early, so later tests are not silenced.
    struct Suppressed {
        Suppressed() { AutomaticUpdateChecks::setSuppressed(true); }
        ~Suppressed() { AutomaticUpdateChecks::setSuppressed(false); }
    } suppressed;
    updater().setPeriodicDelays(milliseconds(1), milliseconds(1));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(checksWhenDue());
    runEventLoop(30);
    EXPECT_TRUE(server.requests.empty());
    EXPECT_TRUE(store->workspace().effectiveAutoCheckUpdates());
    EXPECT_TRUE(storedWorkspace().effectiveAutoCheckUpdates());

    store->checkForUpdates(true);
    ASSERT_TRUE(checkEnded());
    EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(UpdateTimingTest, WithoutAStoreNoBackgroundCheckRuns) {
    // Without a store there is no setting that could permit background checks, yet a user's check
    // still works.
    AppUpdater alone(nullptr, resources(), fakes.platform());
    alone.checkIfDue();
    EXPECT_EQ(alone.status(), S{});
    alone.checkForUpdates(true);
    ASSERT_TRUE(waitUntil([&] { return alone.status().is<S::UpdateAvailable>(); }));
}

TEST_F(UpdateTimingTest, BecomingActiveChecksWhenDue) {
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(updater().status(), S{});
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(updater().status(), S{S::Checking{}});
    ASSERT_TRUE(checkEnded());
    // The clock has not moved since the check ended, so a second activation finds it too recent.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(updater().status().is<S::UpdateAvailable>());
    EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(UpdateTimingTest, ThePeriodicChecksRunAfterTheFirstDelayAndThenEveryInterval) {
    // The 200 ms wait below spans about three of the later ticks.
    updater().setPeriodicDelays(milliseconds(20), milliseconds(60));
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1 && updater().status().is<S::UpdateAvailable>(); }));
    // Every tick finds the last check too recent until fifteen minutes have passed on the clock.
    runEventLoop(200);
    EXPECT_EQ(server.requests.size(), 1u);
    *fakes.now = fakes.now->addSecs(900);
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 2; }));
}

TEST_F(UpdateTimingTest, AVerifiedArchiveWaitingForInstallationIsNotCheckedAway) {
    const S downloaded{S::Downloaded{"/a", UpdateFeed::decode(feed("1.2.0", 1))}};
    for (const S& waiting : {downloaded, S{S::Installing{}}}) {
        updater().setStatus(waiting);
        // An hour is long enough for a check to be due, so only the status can hold it back.
        lastCheckedSecondsAgo(3600);
        EXPECT_FALSE(checksWhenDue());
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_EQ(updater().status(), waiting);
    }
    updater().setStatus(downloaded);
    // The user's own check does replace a waiting archive's status.
    store->checkForUpdates(true);
    ASSERT_TRUE(checkEnded());
    EXPECT_TRUE(updater().status().is<S::UpdateAvailable>());
}

TEST_F(UpdateTimingTest, AFailedBackgroundCheckKeepsAKnownReleaseOnOffer) {
    const AppUpdateInfo known = UpdateFeed::decode(feed("1.2.0", 1));
    updater().setUpdateInfo(known);
    serveFeed("", 503);
    EXPECT_TRUE(checksWhenDue());
    // The server's error is not shown: the status goes back to the release already known.
    EXPECT_EQ(updater().status(), S{S::UpdateAvailable{known}});
    EXPECT_EQ(updater().updateInfo(), known);

    updater().setUpdateInfo(std::nullopt);
    lastCheckedSecondsAgo(900);
    EXPECT_TRUE(checksWhenDue());
    // With no known release to fall back on, a failed background check ends idle, not failed.
    EXPECT_EQ(updater().status(), S{S::Idle{}});
}

}  // namespace
