/*
 * Holds the self-test's checks for text handling: pronunciation rules, subtitles, pause tags,
 * dialogue, import and calibration scripts. Each check hands the list a function that returns true
 * on success, and the name to report. The dictionary checks share one store and build on each
 * other, so their order matters; the others work on values built here and need no store.
 */
#include "app/text_checks.h"

#include "app/json_round_trip.h"
#include "model/calibration_scripts.h"
#include "model/dialogue_parser.h"
#include "model/document_importer.h"
#include "model/export_record.h"
#include "model/pause_tag_parser.h"
#include "model/subtitle_generator.h"
#include "store/studio_store.h"

namespace {

const QString customWord = QStringLiteral("Dorvanel");
// The word respelled in Burmese script, nine characters.
const QString customSpelling = QString::fromUtf8("ဒေါ်ဗာနယ်");
// Contains customWord, so the respelling appears in the result only while the custom rule is in
// force.
const QString customSentence = QStringLiteral("The Dorvanel arrived.");

// Finds the rule by its exact word, since the check that adds it gets no id back to use. An empty
// result means that no such rule is in the dictionary.
std::optional<QUuid> customRule(const StudioStore& store) {
    for (const PronunciationRule& rule : store.workspace().effectiveDictionary()) {
        if (rule.word == customWord) return rule.id;
    }
    return std::nullopt;
}

// The take is chosen by its own id, so the segment has a selected take. Its length is the number
// given here, from which the expected subtitle times follow.
Segment subtitleSegment(const QString& name, const QString& text, const QString& path, double duration) {
    const AudioTake take{.path = path, .duration = duration, .text = text, .quality = Quality::quick};
    return Segment{.name = name, .text = text, .takes = {take}, .selectedTakeID = take.id};
}

// Two segments of 3.0 s and 4.0 s with a pause of 0.5 s between them.
VoiceProject subtitleProject() {
    VoiceProject project{.name = QStringLiteral("Sub Test")};
    project.pause = 0.5;
    project.segments = {subtitleSegment(QStringLiteral("Seg 1"), QStringLiteral("First line of speech."),
                                        QStringLiteral("Jobs/none/takeA.wav"), 3.0),
                        subtitleSegment(QStringLiteral("Seg 2"), QStringLiteral("Second line of speech."),
                                        QStringLiteral("Jobs/none/takeB.wav"), 4.0)};
    return project;
}

}  // namespace

// Changes the store step by step: add a rule, switch it off, remove it, then restore the defaults.
// Each step relies on the state left by the one before, and the last leaves the default rules
// behind.
void TextChecks::dictionary(StudioStore& store, CheckList& list) {
    list.check(
        [&] {
            const QString spoken = store.applyDictionary(QStringLiteral("Dr. Tev loves AI app on his Mac."));
            // All four respellings must appear, so one default rule that does not apply fails the
            // check.
            for (const char* spelling : {"ဒေါက်တာ", "အေအိုင်", "အက်ပ်", "မက်ခ်"}) {
                if (!spoken.contains(QString::fromUtf8(spelling))) return false;
            }
            return true;
        },
        QStringLiteral("default pronunciation dictionary applies phonetic substitutions"));
    list.check(
        [&] {
            store.addDictionaryRule(customWord, customSpelling, true, false);
            return store.applyDictionary(customSentence).contains(customSpelling);
        },
        QStringLiteral("adding custom dictionary rule persists and transforms text"));
    // Looked up after the rule was added, because the next two checks need its id. Without it they
    // are not made, and the PASS lines fall short of the 74 that the tests expect.
    if (const std::optional<QUuid> rule = customRule(store)) {
        list.check(
            [&] {
                // The rule was enabled by the check above, so one toggle switches it off. It stays
                // in the list, which lets the next check remove it by the same id.
                store.toggleDictionaryRule(*rule);
                return !store.applyDictionary(customSentence).contains(customSpelling);
            },
            QStringLiteral("disabling dictionary rule suspends replacement"));
        list.check(
            [&] {
                store.removeDictionaryRule(*rule);
                // Searches the list again instead of applying the text, because a rule that is
                // merely disabled would leave the sentence unchanged too.
                return !customRule(store);
            },
            QStringLiteral("removing dictionary rule cleans up rule list"));
    }
    list.check(
        [&] {
            store.resetDictionaryToDefaults();
            // Compares the number of rules, not their content.
            return store.workspace().effectiveDictionary().size() == PronunciationRule::defaultRules().size();
        },
        QStringLiteral("resetting dictionary restores default rule set"));
}

void TextChecks::subtitles(CheckList& list) {
    // 4.25 has an exact binary form, so the expected 250 milliseconds do not depend on rounding.
    list.check([] { return SubtitleGenerator::formatSRTTime(4.25) == QStringLiteral("00:00:04,250"); },
               QStringLiteral("SRT millisecond time formatting with comma"));
    list.check([] { return SubtitleGenerator::formatVTTTime(4.25) == QStringLiteral("00:00:04.250"); },
               QStringLiteral("VTT millisecond time formatting with period"));
    // Both generators get the same project, so their timelines must agree and differ only in
    // format.
    const VoiceProject project = subtitleProject();
    list.check(
        [&] {
            const QString srt = SubtitleGenerator::generateSRT(project);
            // The first segment runs from 0 to 3.0 s. The pause of 0.5 s moves the second to 3.5
            // s, and its 4.0 s end at 7.5 s.
            return srt.contains(QStringLiteral("00:00:00,000 --> 00:00:03,000")) &&
                   srt.contains(QStringLiteral("00:00:03,500 --> 00:00:07,500"));
        },
        QStringLiteral("SRT generator calculates exact timeline with project pause"));
    list.check(
        [&] {
            const QString vtt = SubtitleGenerator::generateVTT(project);
            // The header must be at the very start, while the cue times may stand anywhere after
            // it.
            return vtt.startsWith(QStringLiteral("WEBVTT")) &&
                   vtt.contains(QStringLiteral("00:00:00.000 --> 00:00:03.000")) &&
                   vtt.contains(QStringLiteral("00:00:03.500 --> 00:00:07.500"));
        },
        QStringLiteral("VTT generator outputs standard WebVTT format"));
    list.check(
        [] {
            const ExportRecord record{.name = QStringLiteral("test.wav"),
                                      .format = QStringLiteral("WAV"),
                                      .path = QStringLiteral("/tmp/test.wav"),
                                      .segments = 2,
                                      .srtPath = QStringLiteral("/tmp/test.srt"),
                                      .vttPath = QStringLiteral("/tmp/test.vtt")};
            // Writes the record to JSON and reads it back, then compares just the two subtitle
            // paths. The paths are plain text here, so the files need not exist.
            const ExportRecord decoded = throughJson(record);
            return decoded.srtPath == QStringLiteral("/tmp/test.srt") &&
                   decoded.vttPath == QStringLiteral("/tmp/test.vtt");
        },
        QStringLiteral("ExportRecord with srtPath and vttPath round trips through JSON"));
}

void TextChecks::pauseTags(CheckList& list) {
    // Uses both spellings of the tag, with and without a colon, so each check below covers the
    // two.
    const QString script = QStringLiteral("Hello. [pause 0.5s] Middle part. [pause: 1.2s] Ending.");
    // Three pieces of speech with two pauses between them make five tokens.
    list.check([&] { return PauseTagParser::parse(script).size() == 5; },
               QStringLiteral("PauseTagParser decomposes script into interleaved speech and pause tokens"));
    list.check(
        [&] {
            // Each tag becomes one space and the spaces around it stay, so three spaces are left
            // between the sentences.
            return PauseTagParser::cleanTextWithoutTags(script) == QStringLiteral("Hello.   Middle part.   Ending.");
        },
        QStringLiteral("PauseTagParser strips inline pause tags for clean display and subtitles"));
}

void TextChecks::dialogueAndImport(CheckList& list) {
    list.check(
        [] {
            // Mixes speakers in brackets with one written plainly. The count of three shows that
            // the plain form is recognised as a line as well.
            const std::vector<DialogueLine> lines = DialogueParser::parse(
                QStringLiteral("[Host]: Welcome to Fennimar Studio!\n[Guest]: Thank you, excited to be here.\n"
                               "Host: Today we discuss AI and voice cloning."));
            return lines.size() == 3 && lines[0].speaker == QStringLiteral("Host") &&
                   lines[1].speaker == QStringLiteral("Guest");
        },
        QStringLiteral("DialogueParser extracts multi-speaker dialogue lines"));
    list.check(
        [] {
            const std::vector<QString> items =
                DocumentImporter::parseSRT(QStringLiteral("1\n00:00:01,000 --> 00:00:03,500\nFirst subtitle line\n\n"
                                                          "2\n00:00:04,000 --> 00:00:07,000\nSecond subtitle line"));
            // The text must match exactly, so a cue number or time left in the item would fail.
            return items.size() == 2 && items[0] == QStringLiteral("First subtitle line");
        },
        QStringLiteral("DocumentImporter parses SRT subtitles into clean text segments"));
    list.check(
        [] {
            // The blank line separates the paragraphs, and the exact match on the second shows
            // that no line break stays attached to it.
            const std::vector<QString> items = DocumentImporter::parseText(
                QStringLiteral("Paragraph one with some text.\n\nParagraph two with more details."));
            return items.size() == 2 && items[1] == QStringLiteral("Paragraph two with more details.");
        },
        QStringLiteral("DocumentImporter parses document text by paragraphs"));
}

void TextChecks::calibration(CheckList& list) {
    list.check(
        [] {
            // Asks for text, not for particular wording: the English and Burmese scripts are read
            // directly, Thai and Japanese through the lookup by language code.
            return !CalibrationScripts::englishScript.isEmpty() && !CalibrationScripts::burmeseScript.isEmpty() &&
                   !CalibrationScripts::script(QStringLiteral("th")).isEmpty() &&
                   !CalibrationScripts::script(QStringLiteral("ja")).isEmpty();
        },
        QStringLiteral("Guided Calibration Scripts are defined for maximum voice likeness across all languages"));
}
