/*
 * Renders the inspector and the playback bar in every look and checks the images. Each pass
 * applies a look's scheme and language, starts a new store on a project with overlong names, and
 * builds the widget on that store. The bar test also reads pixels to confirm that the colouring
 * follows the player's position.
 */
#include <gtest/gtest.h>

#include "voice_column_fixture.h"
#include "snapshot_looks.h"
#include "ui/editor/playback_bar.h"
#include "ui/editor/voice_column.h"
#include "ui/editor/waveform_canvas.h"
#include "ui/kit/snapshot.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_color.h"

namespace {

class VoiceColumnSnapshotTest : public VoiceColumnFixture {
protected:
    // The scheme is set through a static call and would otherwise carry over into later tests.
    ~VoiceColumnSnapshotTest() override { Theme::apply(ColorScheme::light); }

    // A project with a cloned voice, background music and three takes of its first segment, the oldest selected.
    void startStudio(const Look& look) {
        Theme::apply(look.scheme);
        Workspace workspace;
        workspace.language = look.language;
        VoiceProfile voice{.name = QStringLiteral("Daw Khin · warm narrator with a rather long profile name"),
                           .duration = 18, .transcript = QStringLiteral("Hello.")};
        workspace.voices = {voice};
        VoiceProject project;
        project.voiceID = voice.id;
        project.delivery = QStringLiteral("cheerful vlog style, bright and natural");
        project.bgmPath = path("music/a very long background music file name for the evening episode.mp3");
        project.segments.front().name =
            QStringLiteral("မင်္ဂလာပါ · Opening of the evening episode with a name far too long for the bar");
        std::vector<float> peaks;
        // 37 and 100 share no factor, so the remainders take each value from 0 to 99 once. The
        // peaks run unevenly between 0.15 and 0.942; i = 1 gives 0.446.
        for (int i = 0; i < 100; ++i) peaks.push_back(0.15f + 0.8f * float((i * 37) % 100) / 100);
        for (int i = 0; i < 3; ++i) project.segments.front().takes.push_back(takeWithFile(4.0 + i, i, peaks));
        project.segments.front().takes[0].text =
            QStringLiteral("မင်္ဂလာပါ။ Welcome to tonight's episode, recorded entirely on this computer.");
        project.segments.front().takes[1].favorite = true;
        project.segments.front().selectedTakeID = project.segments.front().takes[0].id;
        workspace.projects = {project};
        start(std::move(workspace));
        // The bar test seeks to a share of the player's duration, so the selected take has to be
        // loaded first.
        store->loadSelectedAudio(false);
    }
};

TEST_F(VoiceColumnSnapshotTest, TheInspectorRendersInEveryLook) {
    for (const Look& look : kLooks) {
        startStudio(look);
        // Declared inside the loop so that it is gone before the next startStudio() replaces the
        // store it refers to.
        VoiceInspector inspector(*store, views.platform());
        const QImage image = snapshot(inspector, {290, 1200}, "voice-inspector" + look.suffix);
        EXPECT_EQ(image.size(), QSize(290, 1200));
    }
}

TEST_F(VoiceColumnSnapshotTest, ThePlaybackBarShowsFortyPercentPlayed) {
    for (const Look& look : kLooks) {
        startStudio(look);
        // The selected take lasts 4 s, so this seeks to 1.6 s.
        store->player().seek(store->player().duration() * 0.4);
        PlaybackBar bar(*store, store->player(), project().segments.front().id);
        const QImage image = snapshot(bar, {900, 120}, "playback-bar" + look.suffix);
        const QRect canvas = bar.waveform()->geometry();
        const QRgb brand = ThemeColor(NamedColor::brand).resolve(bar).rgb();
        const int middle = canvas.center().y();
        const int split = canvas.left() + int(canvas.width() * 0.4);
        const auto brandColumns = [&](int from, int to) {
            int count = 0;
            // Counts exact matches only, so a faint or blended shade of the brand colour does not
            // count.
            for (int x = from; x < to; ++x) count += image.pixel(x, middle) == brand;
            return count;
        };
        // The 4 pixels on either side of the split leave room for a bar that straddles it. Played
        // columns make up 40% of the width, and asking for half of that allows for the gaps
        // between bars.
        EXPECT_GT(brandColumns(canvas.left(), split - 4), canvas.width() * 0.2) << "played bars on the left";
        EXPECT_EQ(brandColumns(split + 4, canvas.right()), 0) << "only faint bars on the right";
    }
}

}  // namespace
