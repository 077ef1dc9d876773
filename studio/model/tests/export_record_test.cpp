/*
 * Checks that export records survive being saved as JSON text and read back, and that the
 * audiogram shapes keep their labels and sizes. For records, it separates a required key, whose
 * loss throws, from optional paths, which may be missing or null.
 */
#include "model/export_record.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "model/audiogram_aspect_ratio.h"
#include "model/json_codec.h"

namespace {

TEST(ExportRecord, RoundTripsWithAndWithoutSubtitlePaths) {
    const ExportRecord bare{.name = "Intro.wav", .format = "WAV", .path = "/home/u/Intro.wav", .segments = 1};
    // A copy, so both records share id and creation time and differ only in the paths.
    ExportRecord full = bare;
    full.srtPath = "/home/u/Intro.srt";
    full.vttPath = "/home/u/Intro.vtt";
    full.videoPath = "/home/u/Intro-audiogram.mp4";
    for (const ExportRecord& record : {bare, full}) {
        // Goes through real JSON text, so a value that loses precision or type there would fail
        // the comparison.
        const QJsonObject json = QJsonDocument::fromJson(QJsonDocument(record.toJson()).toJson()).object();
        EXPECT_EQ(ExportRecord::fromJson(json), record);
    }
    // Unset paths write no key; keys() lists the names in sorted order.
    EXPECT_EQ(bare.toJson().keys(), QStringList({"created", "format", "id", "name", "path", "segments"}));

    QJsonObject withoutSegments = full.toJson();
    withoutSegments.remove("segments");
    EXPECT_THROW(ExportRecord::fromJson(withoutSegments), JsonDecodingError);
    QJsonObject withoutVideo = full.toJson();
    withoutVideo.remove("videoPath");
    // An explicit null must read the same as a missing key.
    withoutVideo["srtPath"] = QJsonValue();
    const ExportRecord read = ExportRecord::fromJson(withoutVideo);
    EXPECT_FALSE(read.videoPath || read.srtPath);
}

TEST(AudiogramAspectRatio, CasesInPickerOrderWithExactLabels) {
    using namespace AudiogramAspectRatioInfo;
    EXPECT_EQ(allCases.front(), AudiogramAspectRatio::landscape16x9);
    EXPECT_EQ(fromRawValue("16:9 Landscape"), AudiogramAspectRatio::landscape16x9);
    EXPECT_FALSE(fromRawValue("16:9 landscape"));
    EXPECT_EQ(fromRawValue("9:16 Shorts/TikTok"), AudiogramAspectRatio::portrait9x16);
    // QSize takes the width first, so portrait is 720 wide and 1280 high.
    EXPECT_EQ(dimensions(AudiogramAspectRatio::portrait9x16), QSize(720, 1280));
    EXPECT_EQ(dimensions(AudiogramAspectRatio::square1x1), QSize(720, 720));
    EXPECT_EQ(icon(AudiogramAspectRatio::landscape16x9), "rectangle.ratio.16.to.9");
    EXPECT_EQ(id(AudiogramAspectRatio::square1x1), "1:1 Square");
}

}  // namespace
