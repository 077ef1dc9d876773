/*
 * Checks the stored records of a project, from VoiceProject through Segment to AudioTake: their
 * JSON form, the fallbacks for settings that are absent, and the rule that decides whether a
 * selected take still matches its text and settings. The helpers build a minimal take and a fully
 * filled project, and the tests change single values from there. The JSON tests go through toJson
 * and fromJson, so a field handled on one side only shows up as a difference.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "model/json_codec.h"
#include "model/pronunciation_rule.h"
#include "model/voice_project.h"

namespace {

QJsonObject parse(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

// Leaves voice, speed and pitch unset, so the take agrees with a default project when the segment
// holds the same text.
AudioTake takeFor(const QString& text) {
    return AudioTake{
        .path = "Jobs/x/take.wav", .duration = 2.5, .text = text, .delivery = "", .quality = Quality::quick};
}

// The optional settings are given values other than their fallbacks, such as -16 instead of -14.
// If one were lost on the way through JSON, the comparison would notice.
VoiceProject fullProject() {
    AudioTake take{.path = "Jobs/A/take.wav",
                   .duration = 3.25,
                   .text = "Hello",
                   .voiceID = QUuid::createUuid(),
                   .delivery = "warm",
                   .quality = Quality::detailed,
                   .generationSeconds = 12.5,
                   .favorite = true,
                   .speed = 1.1,
                   .pitch = -2.0,
                   .sourceText = "Hello [pause 1s]"};
    // The take is copied into the list with its id, so the selection points to that copy. The
    // project adds an empty second segment to mix filled and bare records.
    Segment segment{.name = "Intro",
                    .text = "Hello [pause 1s]",
                    .takes = {take},
                    .selectedTakeID = take.id,
                    .speed = 0.9,
                    .pitch = 1.0};
    return VoiceProject{.name = "News",
                        .voiceID = QUuid::createUuid(),
                        .quality = Quality::quick,
                        .delivery = "calm",
                        .pause = 0.75,
                        .segments = {segment, Segment{}},
                        .speed = 1.2,
                        .pitch = 0.5,
                        .lufsTarget = -16,
                        .normalizeAudio = false,
                        .bgmPath = "/home/u/music.mp3",
                        .bgmVolume = 0.3,
                        .bgmAutoDuck = false,
                        .trimSilence = true};
}

TEST(ProjectRecords, RoundTripWithEveryFieldAndWithOptionalsAbsent) {
    for (const VoiceProject& project : {fullProject(), VoiceProject()}) {
        const QByteArray json = QJsonDocument(project.toJson()).toJson();
        EXPECT_EQ(VoiceProject::fromJson(parse(json)), project) << json.constData();
    }
    const QJsonObject bare = VoiceProject().toJson();
    // Settings that are not set are left out of the file altogether, not written as null.
    // QJsonObject keeps its keys sorted, so the list is in alphabetical order.
    EXPECT_EQ(bare.keys(), QStringList({"delivery", "id", "modified", "name", "pause", "quality", "segments"}));
    EXPECT_EQ(bare["segments"].toArray()[0].toObject().keys(), QStringList({"id", "name", "takes", "text"}));
}

TEST(ProjectRecords, OlderFileWithRequiredKeysOnlyUsesEffectiveValues) {
    // Has only the required keys, plus an unknown one, a null setting and an id in lower case;
    // none of these may stop the read.
    const QJsonObject object = parse(R"({
        "id": "8a1c0d9e-4b2f-4e3a-9c5d-6e7f8a9b0c1d", "name": "Old", "modified": 814450660.5,
        "quality": "Balanced", "delivery": "", "pause": 0.25, "unknown": 7, "speed": null,
        "segments": [{"id": "0E4C9A1B-8F2D-4C6E-9B1A-2D3F4E5A6B7C", "name": "S", "text": "t", "takes": [
            {"id": "1E4C9A1B-8F2D-4C6E-9B1A-2D3F4E5A6B7C", "created": 1.5, "path": "Jobs/1/take.wav",
             "duration": 2, "text": "t", "delivery": "", "quality": "Quick"}]}]})");
    const VoiceProject p = VoiceProject::fromJson(object);
    // The effective values supply a fallback for the reader but do not store it, so the record
    // still knows that the setting is absent.
    EXPECT_EQ(p.effectiveSpeed(), 1.0);
    EXPECT_EQ(p.effectivePitch(), 0.0);
    EXPECT_EQ(p.effectiveLufsTarget(), -14.0);
    EXPECT_TRUE(p.isNormalizeAudioEnabled());
    EXPECT_EQ(p.effectiveBgmVolume(), 0.2);
    EXPECT_TRUE(p.isBgmAutoDuckEnabled());
    EXPECT_FALSE(p.isTrimSilenceEnabled());
    const AudioTake& take = p.segments[0].takes[0];
    EXPECT_FALSE(take.favorite || take.speed || take.pitch || take.voiceID || take.generationSeconds || take.sourceText);
    EXPECT_EQ(p.segments[0].effectiveSpeed(), 1.0);

    // Saving an older project must not turn fallbacks into stored settings. The unknown key is
    // dropped, and the id comes out in upper case.
    const QJsonObject written = p.toJson();
    for (const char* key : {"unknown", "speed", "lufsTarget", "normalizeAudio", "bgmVolume", "trimSilence"}) {
        EXPECT_FALSE(written.contains(key)) << key;
    }
    EXPECT_EQ(written["id"].toString(), "8A1C0D9E-4B2F-4E3A-9C5D-6E7F8A9B0C1D");
}

TEST(ProjectRecords, MalformedFieldsFailTheWholeRead) {
    // Starting from a project that reads well ensures that the one changed value causes the error.
    const QJsonObject good = fullProject().toJson();
    const QJsonObject goodTake = good["segments"].toArray()[0].toObject()["takes"].toArray()[0].toObject();
    struct Case {
        const char* key;
        QJsonValue value;
        bool inTake;
    };
    // Covers required keys set to null, values of the wrong type and unknown captions. Optional
    // keys are no exception: 1 for a flag or "yes" for a favourite fails instead of counting as
    // absent.
    const Case cases[] = {
        {"quality", "quick", false},       {"quality", "Best", false},       {"pause", "0.25", false},
        {"segments", QJsonValue(), false}, {"voiceID", "not-an-id", false},  {"normalizeAudio", 1, false},
        {"duration", QJsonValue(), true},  {"delivery", QJsonValue(), true}, {"favorite", "yes", true},
        {"created", "2026-01-01", true},
    };
    for (const Case& c : cases) {
        QJsonObject project = good;
        if (c.inTake) {
            // QJsonObject hands out copies, so changing the nested take means putting it back into
            // its segment, and the segment into the project.
            QJsonObject take = goodTake;
            take[c.key] = c.value;
            QJsonObject segment = good["segments"].toArray()[0].toObject();
            segment["takes"] = QJsonArray{take};
            project["segments"] = QJsonArray{segment};
        } else {
            project[c.key] = c.value;
        }
        EXPECT_THROW(VoiceProject::fromJson(project), JsonDecodingError) << c.key;
    }
}

TEST(ProjectRecords, SelectedTakeIsFoundByIdAndADanglingIdIsHarmless) {
    Segment s{.takes = {takeFor("a"), takeFor("b")}};
    EXPECT_FALSE(s.selectedTake());
    s.selectedTakeID = s.takes[1].id;
    EXPECT_EQ(s.selectedTake()->text, "b");
    // This id belongs to no take. The lookup finds nothing instead of failing, and such a segment
    // does not count as current.
    s.selectedTakeID = QUuid::createUuid();
    EXPECT_FALSE(s.selectedTake());
    EXPECT_FALSE(s.isCurrent(VoiceProject(), {}));
}

TEST(ProjectRecords, IsCurrentComparesWithWhatANewJobWouldBeQueuedWith) {
    const QUuid voice = QUuid::createUuid();
    struct Case {
        const char* name;
        std::function<void(VoiceProject&, Segment&, AudioTake&)> change;
        bool current;
    };
    // A take is current if text, voice, delivery, speed and pitch equal what a new job would use.
    // Speed and pitch come from the segment, then the project, then the fallback. A small
    // tolerance applies: with a fallback of 1.0, a speed of 1.005 passes and 1.01 does not.
    const Case cases[] = {
        {"identical", [](VoiceProject&, Segment&, AudioTake&) {}, true},
        {"composed against decomposed text",
         [](VoiceProject&, Segment& s, AudioTake& t) {
             // The same word in two spellings: e followed by a combining accent, and the single
             // composed letter. They must count as equal text though their code points differ.
             s.text = QString::fromUtf8("Cafe\xCC\x81");
             t.text = QString::fromUtf8("Caf\xC3\xA9");
         },
         true},
        {"other text", [](VoiceProject&, Segment&, AudioTake& t) { t.text = "Bye"; }, false},
        {"take with a voice, project without", [=](VoiceProject&, Segment&, AudioTake& t) { t.voiceID = voice; },
         false},
        {"project with a voice, take without", [=](VoiceProject& p, Segment&, AudioTake&) { p.voiceID = voice; },
         false},
        {"same voice",
         [=](VoiceProject& p, Segment&, AudioTake& t) {
             p.voiceID = voice;
             t.voiceID = voice;
         },
         true},
        {"other delivery", [](VoiceProject& p, Segment&, AudioTake&) { p.delivery = "calm"; }, false},
        {"speed 1.005 without a segment speed", [](VoiceProject&, Segment&, AudioTake& t) { t.speed = 1.005; }, true},
        {"speed 1.01 without a segment speed", [](VoiceProject&, Segment&, AudioTake& t) { t.speed = 1.01; }, false},
        {"pitch 0.02 without a segment pitch", [](VoiceProject&, Segment&, AudioTake& t) { t.pitch = 0.02; }, false},
        {"take made under the project's speed and pitch",
         [](VoiceProject& p, Segment&, AudioTake& t) {
             // The segment has no values of its own, so the project's 1.2 and -1 are the ones to
             // match.
             p.speed = 1.2;
             p.pitch = -1;
             t.speed = 1.2;
             t.pitch = -1;
         },
         true},
        {"project speed changed since", [](VoiceProject& p, Segment&, AudioTake&) { p.speed = 1.2; }, false},
        {"segment's own speed wins over the project's",
         [](VoiceProject& p, Segment& s, AudioTake& t) {
             // The project alone would ask for 1.2; the segment's 0.8 takes precedence, and the
             // take agrees with that.
             p.speed = 1.2;
             s.speed = 0.8;
             t.speed = 0.8;
         },
         true},
        {"quality and favourite play no part",
         [](VoiceProject& p, Segment&, AudioTake& t) {
             p.quality = Quality::detailed;
             t.favorite = true;
         },
         true},
    };
    for (const Case& c : cases) {
        AudioTake take = takeFor("Hello");
        Segment segment{.text = "Hello"};
        VoiceProject project;
        c.change(project, segment, take);
        // The take is copied only after the case has changed it; copied earlier, the segment would
        // hold the unchanged one. The selection is needed because isCurrent judges the selected
        // take.
        segment.takes = {take};
        segment.selectedTakeID = take.id;
        EXPECT_EQ(segment.isCurrent(project, {}), c.current) << c.name;
    }
}

TEST(ProjectRecords, IsCurrentAppliesTheDictionaryLikeAQueuedJob) {
    // The take holds the text after replacement, the segment the text as typed. The rules must be
    // applied to the segment's text before comparing, otherwise each replaced word would make a
    // fresh take look outdated.
    const std::vector<PronunciationRule> rules = {PronunciationRule{
        .word = "AI", .replacement = "A.I.", .isEnabled = true, .matchWholeWord = true, .caseSensitive = false}};
    AudioTake take = takeFor("Offline A.I. voices");
    Segment segment{.text = "Offline AI voices", .takes = {take}, .selectedTakeID = take.id};
    EXPECT_TRUE(segment.isCurrent(VoiceProject(), rules));
    // Without the rule "AI" stays as it is and no longer equals "A.I." in the take.
    EXPECT_FALSE(segment.isCurrent(VoiceProject(), {}));
}

TEST(ProjectRecords, NewProjectAndDemoProject) {
    const VoiceProject fresh;
    EXPECT_EQ(fresh.name, "Untitled narration");
    EXPECT_EQ(fresh.quality, Quality::balanced);
    EXPECT_EQ(fresh.pause, 0.25);
    // A new project starts with one segment, not none; ASSERT guards the access by index below.
    ASSERT_EQ(fresh.segments.size(), 1u);
    EXPECT_EQ(fresh.segments[0].name, "Opening");
    EXPECT_TRUE(fresh.segments[0].text.isEmpty());
    // Two projects built from defaults still get different ids.
    EXPECT_NE(fresh.id, VoiceProject().id);

    const VoiceProject demo = VoiceProject::sampleProject();
    EXPECT_EQ(demo.name, QString::fromUtf8("\xF0\x9F\x8E\x99\xEF\xB8\x8F Welcome to Fennimar Voice Studio"));
    EXPECT_EQ(demo.delivery, "calm authoritative studio narrator, clear articulation");
    EXPECT_EQ(demo.pause, 0.5);
    // Here the target is stored, although it equals the fallback, so a saved demo project will
    // contain it.
    EXPECT_EQ(demo.lufsTarget, -14.0);
    // Compares the optional itself, so an unset value would fail here even though its fallback is
    // also true.
    EXPECT_EQ(demo.normalizeAudio, true);
    EXPECT_FALSE(demo.voiceID || demo.speed || demo.pitch || demo.bgmPath || demo.bgmVolume || demo.trimSilence);
    ASSERT_EQ(demo.segments.size(), 3u);
    EXPECT_EQ(demo.segments[1].name, "2. Natural Inline Pauses");
    EXPECT_EQ(demo.segments[1].text.count("[pause "), 2);
    for (const Segment& s : demo.segments) {
        // The segments carry their own speed and pitch, and these win over the project's, so
        // changing the project's values alone leaves these segments as they are.
        EXPECT_EQ(s.speed, 1.0);
        EXPECT_EQ(s.pitch, 0.0);
        EXPECT_TRUE(s.takes.empty());
        EXPECT_FALSE(s.selectedTakeID);
    }
    const QString third = demo.segments[2].text;
    // The spaces around "AI" require it as a word by itself, the form that a whole-word rule can
    // match.
    for (const char* word : {"Fennimar Voice Studio", "Dr.", " AI ", "ElevenLabs", "YouTube", "Podcast"}) {
        EXPECT_TRUE(third.contains(word)) << word;
    }
}

}  // namespace
