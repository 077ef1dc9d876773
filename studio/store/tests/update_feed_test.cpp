/*
 * Exercises the parts of updating that need neither a network nor a running updater: reading a
 * feed body into a release record and writing it back, ordering releases, filtering URLs and
 * naming archives. The larger tests walk a table of cases, passing each through one function and
 * comparing the result with the value beside it. The tests share no state except the process
 * environment, which one of them changes and puts back at its end.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "model/json_codec.h"
#include "store/release_version.h"
#include "store/update_feed.h"
#include "store/update_files.h"
#include "store/update_url.h"

namespace {

TEST(UpdateFeedTest, DecodesOneReleaseAndFailsOnMissingKeysOrWrongTypesAnywhere) {
    struct Case {
        const char* name;
        QByteArray body;
        bool decodes;
    };
    const Case cases[] = {
        {"required keys only", R"({"version":"1.2.0","build":4,"dmgUrl":"https://h/a"})", true},
        {"null optionals", R"({"version":"1.2.0","build":4,"dmgUrl":"https://h/a","title":null,"dmgSize":null,
                               "sha256":null,"mandatory":null})", true},
        {"unknown keys", R"({"version":"1.2.0","build":4,"dmgUrl":"https://h/a","channel":["x"],"x":{}})", true},
        {"no build", R"({"version":"1.2.0","dmgUrl":"https://h/a"})", false},
        {"null build", R"({"version":"1.2.0","build":null,"dmgUrl":"https://h/a"})", false},
        {"no dmgUrl", R"({"version":"1.2.0","build":4})", false},
        {"build as text", R"({"version":"1.2.0","build":"4","dmgUrl":"https://h/a"})", false},
        {"fractional build", R"({"version":"1.2.0","build":4.5,"dmgUrl":"https://h/a"})", false},
        {"version as number", R"({"version":1.2,"build":4,"dmgUrl":"https://h/a"})", false},
        {"size as text", R"({"version":"1.2.0","build":4,"dmgUrl":"https://h/a","dmgSize":"9"})", false},
        {"mandatory as number", R"({"version":"1.2.0","build":4,"dmgUrl":"https://h/a","mandatory":1})", false},
        {"notes as list", R"({"version":"1.2.0","build":4,"dmgUrl":"https://h/a","notes":["a"]})", false},
        {"a list of releases", R"([{"version":"1.2.0","build":4,"dmgUrl":"https://h/a"}])", false},
        {"not JSON", "<html>", false},
        // The version names a file: control characters, a NUL or letters beyond ASCII make the feed malformed.
        {"a bell in the version", R"({"version":"1.2.0\u0007","build":4,"dmgUrl":"https://h/a"})", false},
        {"a NUL in the version", R"({"version":"1.2.0\u0000x","build":4,"dmgUrl":"https://h/a"})", false},
        {"a line break in the version", R"({"version":"1.2.0\n","build":4,"dmgUrl":"https://h/a"})", false},
        {"DEL in the version", R"({"version":"1.2.0\u007f","build":4,"dmgUrl":"https://h/a"})", false},
        {"a letter beyond ASCII in the version", R"({"version":"1.2.é","build":4,"dmgUrl":"https://h/a"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The decodable cases share one version and build and carry neither a title nor a size, so
        // one set of expectations serves them. A null optional must read the same as an absent
        // one.
        if (c.decodes) {
            const AppUpdateInfo info = UpdateFeed::decode(c.body);
            EXPECT_EQ(info.version, "1.2.0");
            EXPECT_EQ(info.build, 4);
            EXPECT_EQ(info.title, std::nullopt);
            EXPECT_EQ(info.dmgSize, std::nullopt);
        } else {
            // Text that is not JSON and JSON of the wrong shape end in the same exception type, so
            // a caller can handle a malformed feed in one place.
            EXPECT_THROW(UpdateFeed::decode(c.body), JsonDecodingError);
        }
    }
}

TEST(UpdateFeedTest, ARecordWritesBackTheSameKeysAndLeavesAbsentFieldsOut) {
    // The size is past 2147483647, the largest signed 32-bit number, so a size narrowed to 32 bits
    // on its way through JSON would break the equality below.
    const AppUpdateInfo full{"1.2.0", 4, "2025-03-01", "Title", "Notes", "Burmese", "https://h/a", 3135536503,
                             "AB12", "Debian 12", true};
    EXPECT_EQ(AppUpdateInfo::fromJson(full.toJson()), full);
    // QJsonObject lists its keys sorted, so the expected names are in alphabetical order, not in
    // the order of the fields.
    EXPECT_EQ(full.toJson().keys(),
              (QStringList{"build", "dmgSize", "dmgUrl", "mandatory", "minOS", "notes", "notesBurmese", "releaseDate",
                           "sha256", "title", "version"}));
    const AppUpdateInfo bare{.version = "1.2.0", .build = 4, .dmgUrl = "https://h/a"};
    // Absent optionals are left out, not written as null, although the decoder takes both.
    EXPECT_EQ(bare.toJson().keys(), (QStringList{"build", "dmgUrl", "version"}));
    EXPECT_EQ(AppUpdateInfo::fromJson(bare.toJson()), bare);
}

TEST(UpdateFeedTest, DisplaySizeIsGibibytesWithTwoDecimalsOrTheFixedText) {
    AppUpdateInfo info;
    // A missing size and a size of 0 both give the fixed text, which has one decimal where a
    // computed size has two.
    EXPECT_EQ(info.displaySize(), "2.9 GB");
    info.dmgSize = 0;
    EXPECT_EQ(info.displaySize(), "2.9 GB");
    // 3135536503 / 1073741824 is about 2.9202, hence 2.92; dividing by 10^9 would give 3.14.
    info.dmgSize = 3135536503;
    EXPECT_EQ(info.displaySize(), "2.92 GB");
    info.dmgSize = qint64(1) << 29;
    EXPECT_EQ(info.displaySize(), "0.50 GB");
}

TEST(ReleaseVersionTest, NewerAgainstVersionOneOneZeroBuildThree) {
    struct Case {
        QString version;
        qint64 build;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.0", 1, true},   {"1.1.1", 1, true},           {"1.1.0", 4, true},
        {"1.1.0", 3, false},  {"1.0.9", 99, false},         {"1.1", 4, true},
        {"1.1", 3, false},    {" 1.2.0\n", 1, true},        {"1.1.0-beta", 9, true},
        {"1.1.0-beta", 3, false}, {"1..2", 1, true},        {"v1.2.0", 1, true},
        {"1.2.beta.3", 1, true},  {"1.1.0.0.1", 1, true},   {"", 4, false},
        {"10.0", 1, true},    {"1.10.0", 1, true},          {"+1.1.0", 4, true},
    };
    for (const Case& c : cases) {
        // The version decides first and the build only breaks a tie: 1.0.9 build 99 loses to 1.1.0
        // build 3, while 1.1.0 build 4 wins. Missing trailing parts count as zero, so 1.1 ties
        // with 1.1.0, and 1.1.0.0.1 beats it.
        EXPECT_EQ(ReleaseVersion::isNewer(c.version, c.build, "1.1.0", 3), c.newer)
            << c.version.toStdString() << " build " << c.build;
    }
    // A part that is not a whole number is dropped and the others close up. "v1.2.0" loses "v1"
    // and reads as 2.0, and by the same rule "1.1.0-beta" reads as 1.1, which leaves the decision
    // to the build.
    EXPECT_EQ(ReleaseVersion::numbers("1.2.beta.3"), (std::vector<qint64>{1, 2, 3}));
    EXPECT_EQ(ReleaseVersion::numbers("v1.2.0"), (std::vector<qint64>{2, 0}));
}

TEST(UpdateUrlTest, OnlyHttpsOrPlainHttpOnTheLoopbackInterfacePasses) {
    struct Case {
        QString text;
        bool passes;
    };
    const Case cases[] = {
        {"https://updates.example/update.json", true},
        {"HTTPS://updates.example/update.json", true},
        {"http://127.0.0.1:8080/update.json", true},
        {"http://[::1]:8080/update.json", true},
        {"http://localhost/update.json", true},
        {"http://updates.example/update.json", false},
        {"http://127.0.0.2/update.json", false},
        {"http://localhost.example/update.json", false},
        {"ftp://updates.example/update.json", false},
        {"file:///etc/passwd", false},
        {"https:///update.json", false},
        {"updates.example/update.json", false},
        {"https://up dates.example/", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(UpdateUrl::parse(c.text).has_value(), c.passes) << c.text.toStdString();
}

TEST(UpdateUrlTest, TheFeedVariableIsReadAtEveryUseAndFallsBackToTheBuiltInFeed) {
    const QByteArray saved = qgetenv("FENNIMAR_UPDATE_URL");
    EXPECT_EQ(UpdateUrl::builtInFeed().scheme(), "https");
    EXPECT_TRUE(UpdateUrl::builtInFeed().path().endsWith("/update.json"));
    qputenv("FENNIMAR_UPDATE_URL", "http://127.0.0.1:5/feed.json");
    EXPECT_EQ(UpdateUrl::feed(), QUrl("http://127.0.0.1:5/feed.json"));
    // An override that is empty, or that the URL rules refuse, counts as no override at all.
    for (const char* value : {"", "http://updates.example/update.json", "not a url"}) {
        qputenv("FENNIMAR_UPDATE_URL", value);
        EXPECT_EQ(UpdateUrl::feed(), UpdateUrl::builtInFeed()) << value;
    }
    // For an unset variable qgetenv() gave an empty array, so the variable ends up set but empty,
    // which feed() treats like an unset one.
    qputenv("FENNIMAR_UPDATE_URL", saved);
}

TEST(UpdateFilesTest, TheArchiveNameNeverLeavesTheUpdatesFolder) {
    EXPECT_EQ(UpdateFiles::archiveName("1.2.0"), "Fennimar-Voice-1.2.0.tar.gz");
    // Each slash becomes an underscore. The dots may stay, because ".." climbs a folder only
    // between separators.
    EXPECT_EQ(UpdateFiles::archiveName("2.0/../../x"), "Fennimar-Voice-2.0_.._.._x.tar.gz");
    // The version is read back as it stands in the name, underscore included; a name with anything
    // after .tar.gz, such as a partial download, yields none.
    EXPECT_EQ(UpdateFiles::archiveVersion("Fennimar-Voice-2.0_rc.tar.gz"), "2.0_rc");
    EXPECT_EQ(UpdateFiles::archiveVersion("Fennimar-Voice-2.0.tar.gz.part"), std::nullopt);
}

}  // namespace
