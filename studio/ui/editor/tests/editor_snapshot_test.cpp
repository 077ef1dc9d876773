/*
 * Renders the generation card and the takes strip to named pictures in the light and the dark
 * scheme, with short and long or Burmese texts. Each picture starts from a workspace written for
 * it, and the fake clock and a pinned progress update keep its contents the same from run to run.
 * The only direct check is the size of the rendered picture.
 */
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "model/live_progress.h"
#include "ui/editor/generation_card.h"
#include "ui/editor/segment_takes_strip.h"
#include "ui/kit/snapshot.h"
#include "ui/kit/theme.h"
#include "ui_fakes.h"

namespace {

class EditorSnapshotTest : public EditorFixture {
protected:
    // The theme is shared by the whole process and renderBoth ends in dark, so light is restored
    // here, even after a failed assertion.
    ~EditorSnapshotTest() override { Theme::apply(ColorScheme::light); }

    // Renders the widget in both schemes as <name> and <name>-dark.
    static void renderBoth(QWidget& widget, QSize size, const QString& name) {
        for (const auto& [scheme, suffix] : {std::pair(ColorScheme::light, ""), std::pair(ColorScheme::dark, "-dark")}) {
            Theme::apply(scheme);
            EXPECT_EQ(snapshot(widget, size, name + QLatin1String(suffix)).size(), size);
        }
    }

    FakeViews views;
};

TEST_F(EditorSnapshotTest, GenerationCardWhileSynthesizing) {
    script(QStringLiteral("sleep 30"));
    for (const auto& [name, text] :
         {std::pair(QStringLiteral("Opening"), QStringLiteral("generation-card")),
          std::pair(QStringLiteral("မင်္ဂလာပါ ဇာတ်လမ်း၏ အစပိုင်း — a rather long segment name that has to give way"),
                    QStringLiteral("generation-card-long"))}) {
        Workspace w = narration({QStringLiteral("Once upon a time.")});
        w.projects.front().segments.front().name = name;
        const auto store = storeOn(w);
        store->generate(false);
        // The card needs a running job, and the scripted 30-second sleep keeps that job alive
        // while the pictures are taken.
        ASSERT_TRUE(waitUntil([&] { return store->runningJob() != nullptr; }));
        GenerationCard card(*store, store->live());
        // Counted back from the fake clock, so the elapsed time is 31 seconds however long the
        // rendering takes.
        store->live().setStartedAt(fakes.now->addSecs(-31));
        // The engine's own reports keep coming; the pictured state stands in for each of them.
        const GenerationUpdate pictured{.phase = GenerationPhase::synthesizing, .fraction = 0.46, .eta = 22,
                                        .message = QStringLiteral("Speaking")};
        QObject::connect(&store->live(), &LiveProgress::updateChanged, &card, [&] {
            // The comparison ends the recursion: setting the update inside its own change handler
            // may call the handler again, and by then the values are equal.
            if (store->live().update() != pictured) store->live().setUpdate(pictured);
        });
        store->live().setUpdate(pictured);
        renderBoth(card, {780, 170}, text);
        // Cancels the sleeping job before the next pass writes another workspace and makes another
        // store.
        store->cancelAll();
    }
}

TEST_F(EditorSnapshotTest, TakesStripWithTheNewestActive) {
    for (const auto& [text, name] :
         {std::pair(QStringLiteral("The lighthouse keeper counted the ships."), QStringLiteral("segment-takes-strip")),
          std::pair(QStringLiteral("မီးပြတိုက်စောင့်သည် သင်္ဘောများကို ရေတွက်ခဲ့သည်။ ညတိုင်း ပင်လယ်ပြင်ကို ကြည့်ရင်း "
                                   "အလင်းရောင်ကို ထိန်းသိမ်းခဲ့သည်။"),
                    QStringLiteral("segment-takes-strip-burmese"))}) {
        Workspace w = narration({text});
        Segment& segment = w.projects.front().segments.front();
        // Takes go in oldest first, 42, 20 and 3 minutes old, so back() below selects the newest
        // one.
        segment.takes = {takeWithFile(text, 42), takeWithFile(text, 20), takeWithFile(text, 3)};
        segment.takes[1].favorite = true;
        segment.selectedTakeID = segment.takes.back().id;
        const auto store = storeOn(w);
        SegmentTakesStrip strip(*store, views.platform(), segment.id);
        renderBoth(strip, {780, 390}, name);
    }
}

}  // namespace
