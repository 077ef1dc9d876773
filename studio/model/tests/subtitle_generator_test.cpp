/*
 * Checks the path from a project to subtitle text: SubtitleGenerator::cues places the selected
 * takes on a timeline, and generateSRT and generateVTT write the resulting cues. Times come from
 * the take durations and the project's pause, while the words come from the segment. Cleaning of
 * the text happens when a cue is made, but escaping happens only when WebVTT is written, so both
 * formats can share the same cues. Callers may also pass their own cues, provided they prepare the
 * text with cueText.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/subtitle_generator.h"
#include "model/voice_project.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A segment whose selected take lasts the given seconds; nothing selected when there is no duration.
Segment segment(const QString& text, std::optional<double> takeSeconds) {
    Segment s;
    s.text = text;
    if (takeSeconds) {
        AudioTake take;
        take.duration = *takeSeconds;
        // Differs from the segment's text, so a cue that used the take's wording would fail the
        // comparisons.
        take.text = u"text stored with the take"_s;
        s.takes.push_back(take);
        // A selection is the id of a take in the list, not a position, which is why it can also
        // point to nothing.
        s.selectedTakeID = take.id;
    }
    return s;
}

VoiceProject project(double pause, std::vector<Segment> segments) {
    VoiceProject p;
    p.pause = pause;
    p.segments = std::move(segments);
    return p;
}

TEST(SubtitleTime, FormatsBothStyles) {
    struct Case {
        double seconds;
        const char* srt;
    };
    // Negative and NaN times are written as zero. Milliseconds are rounded but never carried into
    // the seconds: the fraction of 1.9996 rounds to 1000 and is held at 999. Hours are not limited
    // to two digits, so 360000 seconds is 100 hours.
    const Case cases[] = {
        {4.25, "00:00:04,250"},
        {0, "00:00:00,000"},
        {-3.5, "00:00:00,000"},
        {std::nan(""), "00:00:00,000"},
        {2.0625, "00:00:02,063"},  // halves round away from zero
        {1.9996, "00:00:01,999"},
        {59.0004, "00:00:59,000"},
        {3600, "01:00:00,000"},
        {3661.5, "01:01:01,500"},
        {360000, "100:00:00,000"},
    };
    for (const Case& c : cases) {
        const QString srt = QString::fromUtf8(c.srt);
        EXPECT_EQ(SubtitleGenerator::formatSRTTime(c.seconds), srt) << c.seconds;
        // The two styles differ only in the decimal mark. The copy is needed because replace
        // changes the string it is called on.
        EXPECT_EQ(SubtitleGenerator::formatVTTTime(c.seconds), QString(srt).replace(u',', u'.')) << c.seconds;
    }
    // No particular text is required for infinity, only that the call returns something.
    EXPECT_FALSE(SubtitleGenerator::formatSRTTime(std::numeric_limits<double>::infinity()).isEmpty());
}

TEST(SubtitleGenerator, WritesSrtAndWebVtt) {
    // The second cue starts at 3 + 0.5 = 3.5 and ends 4 seconds later, at 7.5. A blank line
    // separates cues, but none follows the last one, and a line break inside a segment is kept.
    const VoiceProject p = project(0.5, {segment(u"First line."_s, 3), segment(u"Second\nline."_s, 4)});
    EXPECT_EQ(SubtitleGenerator::generateSRT(p),
              u"1\n00:00:00,000 --> 00:00:03,000\nFirst line.\n\n"
              "2\n00:00:03,500 --> 00:00:07,500\nSecond\nline.\n"_s);
    EXPECT_EQ(SubtitleGenerator::generateVTT(p),
              u"WEBVTT\n\n"
              "1\n00:00:00.000 --> 00:00:03.000\nFirst line.\n\n"
              "2\n00:00:03.500 --> 00:00:07.500\nSecond\nline.\n"_s);
}

TEST(SubtitleGenerator, ProjectWithoutCues) {
    const VoiceProject p = project(0.25, {segment(u"No take yet."_s, std::nullopt)});
    EXPECT_TRUE(SubtitleGenerator::cues(p).empty());
    EXPECT_EQ(SubtitleGenerator::generateSRT(p), QString());
    // The header stands even without cues, but the blank line after it appears only when a cue
    // follows.
    EXPECT_EQ(SubtitleGenerator::generateVTT(p), u"WEBVTT\n"_s);
}

// The cues must sit where the joined audio puts each take: every selected take is joined, spoken or not.
TEST(SubtitleGenerator, TimelineFollowsTheJoinedAudio) {
    // "One." fills 0 to 2, the silence 2.5 to 4, the empty take sits at 4.5, and "Two." runs from
    // 5 to 8. The segment without a take adds neither time nor a pause. The silent and empty takes
    // get no cue but still move the timeline, and cue numbers run on without gaps.
    const VoiceProject p = project(0.5, {
                                            segment(u"One."_s, 2),
                                            segment(u"Not generated."_s, std::nullopt),
                                            segment(u"  [pause 1s] \n [pause 0.5s] "_s, 1.5),  // silence take
                                            segment(u"Empty take."_s, 0),
                                            segment(u"Two."_s, 3),
                                        });
    const std::vector<SubtitleCue> cues = SubtitleGenerator::cues(p);
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0], (SubtitleCue{1, 0, 2, u"One."_s}));
    EXPECT_EQ(cues[1], (SubtitleCue{2, 2 + 0.5 + 1.5 + 0.5 + 0 + 0.5, 8, u"Two."_s}));
}

TEST(SubtitleGenerator, PauseIsCappedLikeTheJoiner) {
    struct Case {
        double pause;
        double secondStart;
    };
    // The pause is held between 0 and 2 seconds, and NaN counts as 0. After a first take of 1
    // second, a pause of 7 therefore starts the second cue at 3, just as a pause of 2 does.
    const Case cases[] = {{-1, 1}, {std::nan(""), 1}, {0, 1}, {0.25, 1.25}, {2, 3}, {7, 3}};
    for (const Case& c : cases) {
        const auto cues = SubtitleGenerator::cues(project(c.pause, {segment(u"a"_s, 1), segment(u"b"_s, 1)}));
        ASSERT_EQ(cues.size(), 2u);
        EXPECT_DOUBLE_EQ(cues[1].startTime, c.secondStart) << c.pause;
        EXPECT_DOUBLE_EQ(cues[1].endTime, c.secondStart + 1) << c.pause;
    }
}

TEST(SubtitleGenerator, CueTextIsTheSegmentsTextWithoutTags) {
    struct Case {
        QString segmentText;
        QString cueText;
    };
    // A tag becomes one space, so with the spaces around it three remain. Outer white space goes,
    // inner spacing stays, and CRLF becomes LF. Lines that are blank, or hold only white space
    // once the tags are gone, are removed, because a blank line would end the cue early in either
    // format.
    const Case cases[] = {
        {u"First sentence. [pause 1s] Second sentence."_s, u"First sentence.   Second sentence."_s},
        {u"  Keep  inner   spacing \n second line "_s, u"Keep  inner   spacing \n second line"_s},
        {u"Para one.\n\n  \n\tPara two.\r\n\r\nPara three."_s, u"Para one.\n\tPara two.\nPara three."_s},
        {u"Line one\r\nLine two"_s, u"Line one\nLine two"_s},
        {u"Before [pause 1s]\n[pause 2s]\nafter"_s, u"Before  \nafter"_s},
    };
    for (const Case& c : cases) {
        const auto cues = SubtitleGenerator::cues(project(0, {segment(c.segmentText, 1)}));
        ASSERT_EQ(cues.size(), 1u) << c.segmentText.toStdString();
        EXPECT_EQ(cues[0].text, c.cueText) << c.segmentText.toStdString();
    }
}

TEST(SubtitleGenerator, WebVttTextNeverHoldsATimingArrow) {
    const VoiceProject p = project(0, {segment(u"A --> B --->"_s, 1)});
    const QString vtt = SubtitleGenerator::generateVTT(p);
    EXPECT_EQ(vtt, u"WEBVTT\n\n1\n00:00:00.000 --> 00:00:01.000\nA --&gt; B ---&gt;\n"_s);
    // The one arrow left is the timing line's own, since each ">" in the text was escaped.
    EXPECT_EQ(vtt.count(u"-->"_s), 1);
    EXPECT_TRUE(SubtitleGenerator::generateSRT(p).contains(u"A --> B --->"_s));
}

// Players read "<" as the start of a tag and "&" as the start of an entity, and drop what follows.
TEST(SubtitleGenerator, WebVttEscapesMarkupWhileSrtKeepsTheTextAsTyped) {
    // The ampersand of an entity must not be escaped again: "<" has to give "&lt;" and not
    // "&amp;lt;".
    const VoiceProject p = project(0, {segment(u"I <3 & > you at <3 °C"_s, 1)});
    EXPECT_EQ(SubtitleGenerator::generateVTT(p),
              u"WEBVTT\n\n1\n00:00:00.000 --> 00:00:01.000\nI &lt;3 &amp; &gt; you at &lt;3 °C\n"_s);
    EXPECT_EQ(SubtitleGenerator::generateSRT(p), u"1\n00:00:00,000 --> 00:00:01,000\nI <3 & > you at <3 °C\n"_s);
}

TEST(SubtitleGenerator, CuesMadeByTheCallerAreWrittenAsTheProjectsAre) {
    // cueText removes the tag and the blank line but leaves "<" alone. Escaping it here would put
    // "&lt;" into the SRT output and escape it twice in WebVTT.
    const std::vector<SubtitleCue> one = {{1, 0, 2.5, SubtitleGenerator::cueText(u"Hi [pause 1s] there\n\n<3"_s)}};
    EXPECT_EQ(SubtitleGenerator::generateSRT(one), u"1\n00:00:00,000 --> 00:00:02,500\nHi   there\n<3\n"_s);
    EXPECT_EQ(SubtitleGenerator::generateVTT(one),
              u"WEBVTT\n\n1\n00:00:00.000 --> 00:00:02.500\nHi   there\n&lt;3\n"_s);
}

TEST(SubtitleGenerator, ADanglingSelectionIsNoTake) {
    Segment dangling = segment(u"Gone."_s, 5);
    // The 5 second take is still in the list, but no take has this id. There is no fallback to it,
    // so the next segment starts at 0, without the take's length or the 1 second pause.
    dangling.selectedTakeID = QUuid::createUuid();
    const auto cues = SubtitleGenerator::cues(project(1, {dangling, segment(u"Here."_s, 2)}));
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0], (SubtitleCue{1, 0, 2, u"Here."_s}));
}

}  // namespace
