/*
 * Reads the version and build number from a folder's Info.json and checks the fallbacks, 1.1.0 and
 * 3. The cases rewrite the file in one temporary folder and read both values each time, so a bad
 * value in one key is seen not to disturb the other.
 */
#include "store/bundle_info.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

void writeInfo(const QString& folder, const QByteArray& json) {
    QFile file(folder + "/Info.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
}

TEST(BundleInfoTest, VersionAndBuildFallBackForAMissingFileKeyOrType) {
    QTemporaryDir tree;
    // Nothing has been written to the folder yet, so these two lines cover the missing file and
    // must stay ahead of the loop.
    EXPECT_EQ(BundleInfo::shortVersion(tree.path()), "1.1.0");
    EXPECT_EQ(BundleInfo::build(tree.path()), 3);

    struct Case {
        QByteArray json;
        QString version;
        qint64 build;
    };
    // A build string must be a whole signed 64-bit number: 9223372036854775807 is the largest that
    // passes, and one more falls back to 3. A sign is accepted, a leading space or a trailing
    // letter is not.
    const Case cases[] = {
        {R"({"CFBundleShortVersionString": "2.0.1", "CFBundleVersion": "42"})", "2.0.1", 42},
        {R"({"CFBundleShortVersionString": 2, "CFBundleVersion": 42})", "1.1.0", 3},
        {R"({"CFBundleVersion": "42a"})", "1.1.0", 3},
        {R"({"CFBundleVersion": "+7"})", "1.1.0", 7},
        {R"({"CFBundleVersion": "-7"})", "1.1.0", -7},
        {R"({"CFBundleVersion": " 7"})", "1.1.0", 3},
        {R"({"CFBundleVersion": ""})", "1.1.0", 3},
        {R"({"CFBundleVersion": "9223372036854775807"})", "1.1.0", 9223372036854775807},
        {R"({"CFBundleVersion": "9223372036854775808"})", "1.1.0", 3},
        {"not json", "1.1.0", 3},
    };
    for (const Case& c : cases) {
        writeInfo(tree.path(), c.json);
        EXPECT_EQ(BundleInfo::shortVersion(tree.path()), c.version) << c.json.toStdString();
        EXPECT_EQ(BundleInfo::build(tree.path()), c.build) << c.json.toStdString();
    }
}

}  // namespace
