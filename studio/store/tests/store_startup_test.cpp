#include <gtest/gtest.h>

#include "store_fixture.h"

namespace {

class StoreStartupTest : public StoreFixture {};

TEST_F(StoreStartupTest, AnEmptyLibraryGetsTheSampleProjectAndIsWrittenAtOnce) {
    const auto store = makeStore();
    EXPECT_FALSE(store->readOnly());
    ASSERT_EQ(store->workspace().projects.size(), 1u);
    ASSERT_NE(store->project(), nullptr);
    EXPECT_EQ(store->segment(), &store->project()->segments.front());
    EXPECT_TRUE(store->setupVisible());
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(storedWorkspace(), store->workspace());
}

}  // namespace
