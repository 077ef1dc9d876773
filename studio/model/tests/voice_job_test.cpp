/*
 * Checks how voice jobs and voice profiles are stored as JSON, and how job states, presets and
 * memory profiles map to text. Decoding is strict: a required key must be present even if the
 * field has an initial value in C++, and enum text must match exactly. Optional keys may be
 * absent, and the effective getters then supply a value. Jobs are taken through real JSON bytes as
 * well as objects, so number and date formatting is covered too.
 */
#include "model/voice_job.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "model/json_codec.h"
#include "model/memory_profile.h"
#include "model/performance_preset.h"
#include "model/voice_profile.h"

namespace {

// Bytes that are not a valid JSON object give an empty object here, which a decoder then rejects
// for its missing keys.
QJsonObject parse(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

// Sets none of the optional fields, and leaves status, message and part counts at their initial
// values. Each call makes new ids, so two results are never equal.
VoiceJob queuedJob() {
    return VoiceJob{.projectID = QUuid::createUuid(),
                    .segmentID = QUuid::createUuid(),
                    .projectName = "News",
                    .segmentName = "Intro",
                    .text = "Hello",
                    .delivery = "calm",
                    .transcript = "",
                    .quality = Quality::detailed,
                    .cpu = false};
}

// The keys an earlier version wrote for every job.
const char* const kRequiredJob = R"({
    "id": "8a1c0d9e-4b2f-4e3a-9c5d-6e7f8a9b0c1d", "projectID": "0E4C9A1B-8F2D-4C6E-9B1A-2D3F4E5A6B7C",
    "segmentID": "1E4C9A1B-8F2D-4C6E-9B1A-2D3F4E5A6B7C", "projectName": "P", "segmentName": "S",
    "text": "t", "delivery": "", "transcript": "", "quality": "Quick", "cpu": false, "status": "completed",
    "created": 814450660.0, "message": "Done", "completedParts": 1, "totalParts": 1})";

TEST(VoiceJob, RoundTripsWithEveryFieldAndWithInitialValues) {
    VoiceJob full = queuedJob();
    full.voiceID = QUuid::createUuid();
    full.reference = "Voices/a.wav";
    full.transcript = "Hi";
    full.cpuThreads = 6;
    full.gpuLayers = 24;
    full.status = JobStatus::completed;
    full.completedParts = 3;
    full.totalParts = 3;
    full.output = "Jobs/x/take.wav";
    full.startedAt = QDateTime::currentDateTimeUtc();
    // Derived from startedAt, so the clock is read once and the two times are exactly 40 seconds
    // apart.
    full.finishedAt = full.startedAt->addSecs(40);
    full.speed = 1.25;
    full.pitch = -3;
    full.lufsTarget = -16;
    full.normalizeAudio = false;
    full.sourceText = "Hi, CPU";
    // One job has every optional field set and the other has none, so both writing a key and
    // leaving it out must survive the trip.
    for (const VoiceJob& job : {full, queuedJob()}) {
        EXPECT_EQ(VoiceJob::fromJson(parse(QJsonDocument(job.toJson()).toJson())), job);
    }
    const VoiceJob back = VoiceJob::fromJson(full.toJson());
    EXPECT_EQ(back.effectiveCpuThreads(), 6);
    EXPECT_EQ(back.effectiveGpuLayers(), 24);

    const VoiceJob fresh = queuedJob();
    EXPECT_EQ(fresh.status, JobStatus::queued);
    EXPECT_EQ(fresh.message, "Waiting in the local queue");
    EXPECT_EQ(fresh.completedParts, 0);
    EXPECT_EQ(fresh.totalParts, 1);
    // The count matches the fifteen keys of kRequiredJob: an absent optional is left out and not
    // written as null.
    EXPECT_EQ(fresh.toJson().size(), 15);  // the twelve optional keys are left out
}

TEST(VoiceJob, EffectiveValuesTakeStoredCountsUnchanged) {
    struct Case {
        QJsonObject extra;
        qint64 threads;
        qint64 layers;
    };
    // Only an absent count gets the defaults of 4 threads and 32 layers. Stored values pass
    // through even when zero, negative or above 32, unlike in Workspace, which replaces them. The
    // CPU switch wins over the stored layers: 40 becomes 0.
    const Case cases[] = {
        {{}, 4, 32},
        {{{"cpuThreads", 0}, {"gpuLayers", 40}}, 0, 40},
        {{{"cpuThreads", -2}, {"gpuLayers", -1}}, -2, -1},
        {{{"cpu", true}, {"gpuLayers", 40}}, 4, 0},
    };
    for (const Case& c : cases) {
        QJsonObject object = parse(kRequiredJob);
        // Assignment replaces a key that is already there, which lets the last case turn the base
        // job's "cpu" to true.
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it) object[it.key()] = it.value();
        const VoiceJob job = VoiceJob::fromJson(object);
        EXPECT_EQ(job.effectiveCpuThreads(), c.threads) << QJsonDocument(c.extra).toJson().constData();
        EXPECT_EQ(job.effectiveGpuLayers(), c.layers) << QJsonDocument(c.extra).toJson().constData();
    }
    const VoiceJob old = VoiceJob::fromJson(parse(kRequiredJob));
    EXPECT_EQ(old.effectiveSpeed(), 1.0);
    EXPECT_EQ(old.effectivePitch(), 0.0);
    EXPECT_EQ(old.effectiveLufsTarget(), -14.0);
    EXPECT_TRUE(old.isNormalizeAudioEnabled());
    // The id is read in lower case but written in upper case in the path, without the braces QUuid
    // adds by default. On a case-sensitive file system another spelling would be a different
    // folder.
    EXPECT_EQ(old.log(), "Jobs/8A1C0D9E-4B2F-4E3A-9C5D-6E7F8A9B0C1D/engine.log");
}

TEST(VoiceJob, RequiredKeysWithInitialValuesAndUnknownCasesFail) {
    const QJsonObject good = parse(kRequiredJob);
    // Several of these have initial values, such as the message and the part counts. Decoding does
    // not fall back on them, so an incomplete job is reported and not filled in.
    for (const char* key : {"message", "completedParts", "totalParts", "status", "transcript", "cpu"}) {
        QJsonObject job = good;
        job.remove(key);
        EXPECT_THROW(VoiceJob::fromJson(job), JsonDecodingError) << key;
    }
    // "Queued" differs from a real status only in its capital letter, and "paused" is no status at
    // all.
    for (const char* status : {"Queued", "paused"}) {
        QJsonObject job = good;
        job["status"] = status;
        EXPECT_THROW(VoiceJob::fromJson(job), JsonDecodingError) << status;
    }
    QJsonObject fractional = good;
    // A count must be a whole number: 2.5 is refused and not cut to 2.
    fractional["cpuThreads"] = 2.5;
    EXPECT_THROW(VoiceJob::fromJson(fractional), JsonDecodingError);
}

TEST(VoiceProfile, RoundTripsAndRequiresTheConsentKeys) {
    const VoiceProfile profile{.name = "Ma Ma", .reference = "Voices/ref.wav", .duration = 12.5, .transcript = "Hi"};
    // A new profile starts as confirmed. That is why the key must be present when decoding: a file
    // that lacks it would otherwise be read as if permission had been recorded.
    EXPECT_TRUE(profile.permissionConfirmed);
    EXPECT_EQ(VoiceProfile::fromJson(parse(QJsonDocument(profile.toJson()).toJson())), profile);
    for (const char* key : {"permissionConfirmed", "permissionDate", "transcript"}) {
        QJsonObject object = profile.toJson();
        object.remove(key);
        EXPECT_THROW(VoiceProfile::fromJson(object), JsonDecodingError) << key;
    }
}

TEST(JobStatus, StringValuesAndActivity) {
    // Going through allCases catches a status whose text cannot be read back.
    for (JobStatus s : JobStatusInfo::allCases) EXPECT_EQ(JobStatusInfo::fromRawValue(JobStatusInfo::rawValue(s)), s);
    EXPECT_EQ(JobStatusInfo::rawValue(JobStatus::interrupted), "interrupted");
    EXPECT_TRUE(JobStatusInfo::active(JobStatus::queued));
    EXPECT_TRUE(JobStatusInfo::active(JobStatus::running));
    // Interrupted counts as finished, so such a job is not active again until its status changes.
    for (JobStatus s : {JobStatus::completed, JobStatus::failed, JobStatus::cancelled, JobStatus::interrupted}) {
        EXPECT_FALSE(JobStatusInfo::active(s));
    }
}

TEST(HardwareSettings, PresetsAndMemoryProfilesByExactName) {
    EXPECT_EQ(PerformancePresetInfo::fromRawValue("Turbo"), PerformancePreset::turbo);
    // The lookup returns an empty optional for an unknown name, and a different case is enough to
    // make a name unknown.
    EXPECT_FALSE(PerformancePresetInfo::fromRawValue("turbo"));
    EXPECT_EQ(PerformancePresetInfo::icon(PerformancePreset::custom), "slider.horizontal.3");
    EXPECT_EQ(PerformancePresetInfo::rawValue(PerformancePresetInfo::allCases.front()), "Eco");
    EXPECT_EQ(MemoryProfileInfo::fromRawValue("Conservation"), MemoryProfile::conservation);
    EXPECT_FALSE(MemoryProfileInfo::fromRawValue("performance"));
}

}  // namespace
