#include <gtest/gtest.h>

#include "ui/kit/snapshot.h"
#include "ui/kit/theme.h"
#include "window_fixture.h"

namespace {

class WindowSnapshotTest : public WindowFixture {
protected:
    ~WindowSnapshotTest() override { Theme::apply(ColorScheme::light); }
};

TEST_F(WindowSnapshotTest, TheStudioPageInBothSchemes) {
    open();
    window->resize(QSize(1240, 850) + window->size() - root().size());
    for (const auto& [scheme, name] : {std::pair(ColorScheme::light, "window-light"),
                                       std::pair(ColorScheme::dark, "window-dark")}) {
        Theme::apply(scheme);
        const QImage image = snapshot(root(), QSize(1240, 850), QString::fromLatin1(name));
        EXPECT_EQ(image.size(), QSize(1240, 850));
    }
}

}  // namespace
