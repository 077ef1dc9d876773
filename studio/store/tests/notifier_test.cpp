/*
 * Posts two notifications through a recording bus and counts how many arrive, for each of three
 * situations. Both pass over a connected bus while the studio is inactive; an active studio or a
 * missing connection stops them without an error.
 */
#include "store/notifier.h"

#include <gtest/gtest.h>

#include "store_fakes.h"

namespace {

TEST(NotifierTest, PostsOnlyOverABusAndWhileTheStudioIsInTheBackground) {
    struct Case {
        const char* name;
        bool bus;
        bool active;
        size_t shown;
    };
    const Case cases[] = {
        {"background", true, false, 2},
        {"active", true, true, 0},
        {"no bus", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new set of fakes for each case, so the count starts at zero and no earlier state
        // carries over.
        FakePlatform fakes;
        fakes.bus->isConnected = c.bus;
        *fakes.active = c.active;
        const StudioPlatform platform = fakes.platform();
        Notifier::requestIfNeeded(platform);
        Notifier::post(platform, "Voice ready", "Intro · Book finished generating.");
        Notifier::post(platform, "Voice generation failed", "Intro could not finish.");
        EXPECT_EQ(fakes.bus->notifications.size(), c.shown);
        if (c.shown == 2) {
            // Index 1 is the second post, so this also checks that order, title and body are kept.
            EXPECT_EQ(fakes.bus->notifications[1],
                      (RecordingBus::Notification{"Voice generation failed", "Intro could not finish."}));
        }
    }
}

}  // namespace
