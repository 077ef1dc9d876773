/*
 * Checks the captions of generation phases, the signals LiveProgress sends around an assignment,
 * and the helpers that turn seconds and titles into display text and file names. The signal test
 * collects events from all three signals in one vector, so it checks their order as well as their
 * number. The helper tests run mostly on tables of input and expected output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/duration_text.h"
#include "model/live_progress.h"
#include "model/safe_file_name.h"
#include "model/text_util.h"

namespace {

TEST(GenerationProgress, PhasesAreMadeBackFromTheirExactCaption) {
    EXPECT_EQ(GenerationPhaseInfo::fromRawValue("Speaking your script"), GenerationPhase::synthesizing);
    EXPECT_FALSE(GenerationPhaseInfo::fromRawValue("speaking your script"));
    // Getting every listed phase back from its own caption also proves that no two of them share a
    // caption.
    for (GenerationPhase p : GenerationPhaseInfo::allCases) {
        EXPECT_EQ(GenerationPhaseInfo::fromRawValue(GenerationPhaseInfo::rawValue(p)), p);
    }
}

TEST(GenerationProgress, LiveProgressAnnouncesEveryAssignment) {
    LiveProgress progress;
    EXPECT_FALSE(progress.update());
    EXPECT_FALSE(progress.startedAt());

    std::vector<std::string> events;
    // This handler reads update() while the signal is being sent, so the recorded text shows that
    // the old value is still in place at that moment.
    QObject::connect(&progress, &LiveProgress::aboutToChange, [&] {
        events.push_back(progress.update() ? "about to change, update set" : "about to change, no update");
    });
    QObject::connect(&progress, &LiveProgress::updateChanged, [&] { events.push_back("update"); });
    QObject::connect(&progress, &LiveProgress::startedAtChanged, [&] { events.push_back("startedAt"); });

    const GenerationUpdate update{1, 3, GenerationPhase::synthesizing, 0.4, 12.0, "Speaking part 2 of 3"};
    progress.setUpdate(update);
    // Assigning an equal value is announced in full again: four assignments give eight events, and
    // none is skipped for being unchanged.
    progress.setUpdate(update);
    progress.setStartedAt(QDateTime::currentDateTimeUtc());
    progress.setUpdate(std::nullopt);
    EXPECT_EQ(events, (std::vector<std::string>{"about to change, no update", "update", "about to change, update set",
                                                "update", "about to change, update set", "startedAt",
                                                "about to change, update set", "update"}));
    EXPECT_FALSE(progress.update());
    EXPECT_TRUE(progress.startedAt());
}

TEST(TextHelpers, ShortDuration) {
    // Seconds are rounded before they are split into minutes, so 59.5 becomes 60 and reads "1 min
    // 0 s", never "60 s". Negative input counts as zero, and minutes run on past 60 without hours.
    const std::pair<double, const char*> cases[] = {
        {0, "0 s"},  {45, "45 s"},      {59.4, "59 s"},       {59.5, "1 min 0 s"},   {2.5, "3 s"},
        {-3, "0 s"}, {65, "1 min 5 s"}, {3600, "60 min 0 s"}, {3700, "61 min 40 s"}, {-0.4, "0 s"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(shortDuration(seconds), text) << seconds;
}

TEST(TextHelpers, DurationLabel) {
    // Unlike shortDuration, this one drops the fraction: 119.99 stays at 1:59. 3725 is 62 * 60 +
    // 5, hence 62:05. NaN and both infinities give 0:00.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},    {59.9, "0:59"}, {65, "1:05"},       {3725, "62:05"},     {119.99, "1:59"},
        {-0.5, "0:00"}, {NAN, "0:00"},  {INFINITY, "0:00"}, {-INFINITY, "0:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(durationLabel(seconds), text) << seconds;
}

TEST(TextHelpers, SafeFileName) {
    // Each forbidden character becomes its own hyphen, so "\r\n" yields two. White space at the
    // ends goes, including Unicode spaces, and a title with nothing left gets the fallback name.
    const std::pair<QString, QString> cases[] = {
        {"", "Voiceover"},
        {"   ", "Voiceover"},
        {"/", "-"},
        {"Episode 1: Intro", "Episode 1- Intro"},
        {"a\\b", "a-b"},
        {"../mix:/final", "..-mix--final"},
        {"a\r\nb", "a--b"},
        {QString("x") + QChar(0) + "y", "x-y"},
        {QString::fromUtf8("\t Title\xC2\xA0\xE3\x80\x80"), "Title"},
        {QString(150, 'a'), QString(100, 'a')},
    };
    for (const auto& [title, name] : cases) EXPECT_EQ(safeFileName(title), name) << title.toStdString();
}

TEST(TextHelpers, SafeFileNameStaysWithinTheFileSystemsByteLimit) {
    // About six bytes of UTF-8 per user-perceived Burmese character.
    const QString burmese = QString::fromUtf8("ကြာ").repeated(60);
    // Sixty repeats of nine bytes make 540 bytes, so the byte limit decides the cut. The lower
    // bound of 190 shows that little more than necessary is lost.
    const QString name = safeFileName(burmese);
    EXPECT_LE(name.toUtf8().size(), 200);
    EXPECT_GT(name.toUtf8().size(), 190);
    EXPECT_TRUE(burmese.startsWith(name));
    // Had the cut split a cluster, the partial one would count as a character and the prefix would
    // return it whole, longer than the name.
    EXPECT_EQ(TextUtil::characterPrefix(burmese, TextUtil::characterCount(name)), name);  // a cluster boundary

    // 100 letters, each with three combining marks, count as 100 characters but need 700 bytes.
    const QString marked = QString::fromUtf8("e\xCC\x81\xCC\xA3\xCC\x88").repeated(100);
    // One letter with its marks takes 1 + 3 * 2 = 7 bytes; 28 of them make 196, and a 29th would
    // reach 203.
    EXPECT_EQ(safeFileName(marked), QString::fromUtf8("e\xCC\x81\xCC\xA3\xCC\x88").repeated(28));

    // One character longer than the limit on its own is cut between code points.
    const QString huge = "a" + QString::fromUtf8("\xCC\x81").repeated(150);
    // The letter and 99 marks take 1 + 99 * 2 = 199 bytes; one more mark would make 201.
    EXPECT_EQ(safeFileName(huge), "a" + QString::fromUtf8("\xCC\x81").repeated(99));
}

}  // namespace
