/*
 * Checks how JsonReader, JsonWriter and JsonForm move values between C++ types and JSON, and that
 * bad values raise typed errors instead of being converted silently. Most tests build a small
 * object, read one key and compare; the date tests go through reader, writer and reader again to
 * show that nothing drifts. The last test covers the quality captions and the text carried by
 * VoiceError.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTimeZone>
#include <cmath>
#include <limits>

#include "model/json_codec.h"
#include "model/quality.h"
#include "model/voice_error.h"

namespace {

// Text that is not a JSON object gives an empty object here, not an error, so a typo in a literal
// shows up as missing keys.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(JsonCodec, RequiredAndOptionalFields) {
    const JsonReader r(parse(R"({"s":"x","n":2.5,"i":3,"f":true,"o":null,"id":"0e4c9a1b-8f2d-4c6e-9b1a-2d3f4e5a6b7c"})"));
    EXPECT_EQ(r.string("s"), "x");
    EXPECT_EQ(r.number("n"), 2.5);
    EXPECT_EQ(r.integer("i"), 3);
    EXPECT_TRUE(r.flag("f"));
    // For the optional readers an explicit null and an absent key mean the same.
    EXPECT_FALSE(r.optionalString("o").has_value());
    EXPECT_FALSE(r.optionalNumber("absent").has_value());
    EXPECT_EQ(JsonForm::uuidString(r.uuid("id")), "0E4C9A1B-8F2D-4C6E-9B1A-2D3F4E5A6B7C");

    struct Bad {
        const char* json;
        std::function<void(const JsonReader&)> read;
    };
    // A required key that is null fails like a missing one. Optional readers forgive absence only:
    // "1" is still no number. UUIDs must come without braces, although QUuid itself would parse
    // them, and quality captions are case-sensitive.
    const Bad cases[] = {
        {R"({})", [](const JsonReader& x) { x.string("s"); }},
        {R"({"s":null})", [](const JsonReader& x) { x.string("s"); }},
        {R"({"s":3})", [](const JsonReader& x) { x.string("s"); }},
        {R"({"i":3.5})", [](const JsonReader& x) { x.integer("i"); }},
        {R"({"i":true})", [](const JsonReader& x) { x.integer("i"); }},
        {R"({"n":"1"})", [](const JsonReader& x) { x.optionalNumber("n"); }},
        {R"({"id":"not-a-uuid"})", [](const JsonReader& x) { x.uuid("id"); }},
        {R"({"id":"{0e4c9a1b-8f2d-4c6e-9b1a-2d3f4e5a6b7c}"})", [](const JsonReader& x) { x.uuid("id"); }},
        {R"({"q":"quick"})",
         [](const JsonReader& x) { x.enumeration<Quality>("q", QualityInfo::fromRawValue); }},
    };
    for (const Bad& b : cases) EXPECT_THROW(b.read(JsonReader(parse(b.json))), JsonDecodingError) << b.json;
}

TEST(JsonCodec, DatesAndNumbers) {
    // Counted from 1970 this many seconds would end in 1995, so the year check pins down the later
    // reference point.
    const QDateTime t = *JsonForm::dateFromReferenceSeconds(814450660.25);
    EXPECT_EQ(t.date().year(), 2026);
    EXPECT_DOUBLE_EQ(JsonForm::secondsSinceReference(t), 814450660.25);
    JsonWriter w;
    w.date("d", t).number("x", 0.1);
    EXPECT_EQ(JsonReader(w.object()).number("x"), 0.1);
    // JSON has no form for NaN or infinity, and QJsonValue would turn them into null; the writer
    // throws instead of losing the number.
    EXPECT_THROW(w.number("nan", NAN), JsonEncodingError);
    EXPECT_THROW(w.number("inf", INFINITY), JsonEncodingError);
}

// A date is read, saved and read again as the same date; a number beyond what a QDateTime holds is refused.
TEST(JsonCodec, DatesBeyondWhatAQDateTimeHoldsAreDecodingErrors) {
    using Limits = std::numeric_limits<qint64>;
    // Derives the limits from the 64-bit milliseconds that QDateTime can hold, so that the table
    // tests the exact edge.
    const auto seconds = [](qint64 msecsSinceEpoch) {
        return JsonForm::secondsSinceReference(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, QTimeZone::utc()));
    };
    // Near 9.2e15 neighbouring doubles lie two apart, so both limits are rounded and nextafter
    // steps two whole seconds beyond them. The rounded limits themselves must still decode.
    const double latest = seconds(Limits::max()), earliest = seconds(Limits::min());
    const struct {
        double seconds;
        bool decodes;
    } cases[] = {
        {0, true},
        {-978307200.5, true},
        {latest, true},
        {earliest, true},
        {std::nextafter(latest, INFINITY), false},
        {std::nextafter(earliest, -INFINITY), false},
        {9.3e15, false},
        {-1e17, false},
        {1e300, false},
        {NAN, false},
        {INFINITY, false},
        {-INFINITY, false},
    };
    for (const auto& c : cases) {
        const JsonReader r(QJsonObject{{"created", c.seconds}});
        if (!c.decodes) {
            EXPECT_THROW(r.date("created"), JsonDecodingError) << c.seconds;
            // The key is present, so the optional reader must throw too rather than report no
            // date.
            EXPECT_THROW(r.optionalDate("created"), JsonDecodingError) << c.seconds;
            continue;
        }
        const QDateTime date = r.date("created");
        const QJsonObject saved = JsonWriter().date("created", date).object();
        EXPECT_EQ(JsonReader(saved).date("created"), date) << c.seconds;
        // Equal dates are not enough: the saved number must equal the original one, or files would
        // change with each save.
        EXPECT_EQ(saved["created"].toDouble(), c.seconds);
    }
    // EXPECT_THROW cannot look at the message, so the exception is caught by hand; ADD_FAILURE
    // covers the case that nothing is thrown.
    try {
        JsonReader(parse(R"({"created":9.3e15})")).date("created");
        ADD_FAILURE();
    } catch (const JsonDecodingError& e) {
        EXPECT_STREQ(e.what(), "The value of \"created\" is outside the range of dates.");
    }
}

TEST(JsonCodec, QualityAndVoiceError) {
    EXPECT_EQ(QualityInfo::steps(*QualityInfo::fromRawValue("Detailed")), 15);
    EXPECT_EQ(QualityInfo::steps(Quality::balanced), 10);
    EXPECT_FALSE(QualityInfo::fromRawValue("detailed").has_value());
    const VoiceError e("The audio file is empty or unreadable.");
    EXPECT_EQ(e.errorDescription(), "The audio file is empty or unreadable.");
    EXPECT_STREQ(e.what(), "The audio file is empty or unreadable.");
}

}  // namespace
