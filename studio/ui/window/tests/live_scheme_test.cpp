#include <gtest/gtest.h>

#include "page_library_fixture.h"
#include "store/utility_pool.h"
#include "ui/kit/snapshot.h"
#include "ui/kit/theme.h"
#include "window_fixture.h"

namespace {

constexpr QSize kSize(1240, 850);

class LiveSchemeTest : public WindowFixture {
protected:
    ~LiveSchemeTest() override { Theme::apply(ColorScheme::light); }

    void openLibrary() {
        open(pageLibraryWorkspace(library(), path(QStringLiteral("Exports")), *fakes.now));
        window->resize(kSize + window->size() - root().size());
    }

    // The page once it draws the same twice in a row: on a busy machine a file watcher's news can come late.
    QImage show(AppPage page, const QString& name = {}) {
        store->setPage(page);
        QImage image;
        for (int turn = 0; turn < 10; ++turn) {
            UtilityPool::waitForDone();
            settle();
            QImage again = snapshot(root(), kSize);
            if (again == image) break;
            image = std::move(again);
            QTest::qWait(20);
        }
        return name.isEmpty() ? image : snapshot(root(), kSize, name);
    }
};

int differingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

// Every page, its icons, menus' buttons, chips and the voice column with its takes, built under one scheme and shown
// under the other, draws exactly as the same page built under the second.
TEST_F(LiveSchemeTest, PagesBuiltUnderOneSchemeDrawAsIfBuiltUnderTheOther) {
    const std::pair<AppPage, QString> pages[] = {
        {AppPage::studio, QStringLiteral("studio")},     {AppPage::history, QStringLiteral("history")},
        {AppPage::projects, QStringLiteral("projects")}, {AppPage::voices, QStringLiteral("voices")},
        {AppPage::exports, QStringLiteral("exports")},   {AppPage::settings, QStringLiteral("settings")}};
    for (const auto& [built, shown, suffix] : {std::tuple(ColorScheme::light, ColorScheme::dark, "-dark"),
                                               std::tuple(ColorScheme::dark, ColorScheme::light, "-light")}) {
        Theme::apply(built);
        openLibrary();
        for (const auto& [page, name] : pages) show(page);
        Theme::apply(shown);
        std::vector<QImage> switched;
        for (const auto& [page, name] : pages) {
            switched.push_back(show(page, QStringLiteral("live-") + name + QLatin1String(suffix)));
        }
        openLibrary();
        for (size_t i = 0; i < std::size(pages); ++i) {
            const QImage fresh = show(pages[i].first, QStringLiteral("fresh-") + pages[i].second + QLatin1String(suffix));
            EXPECT_EQ(differingPixels(switched[i], fresh), 0) << pages[i].second.toStdString() << suffix;
        }
    }
}

}  // namespace
