#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

#include "store/archive_extraction.h"
#include "store/archive_listing.h"

namespace {

constexpr qint64 zeros = qint64(30) << 20;

// fennimar-voice/ with a small file and 30 MiB of zeros, which the sparse source keeps off the disk.
QString packRelease(const QTemporaryDir& temp) {
    const QString tree = temp.path() + "/source/fennimar-voice";
    QDir().mkpath(tree);
    QFile small(tree + "/small");
    EXPECT_TRUE(small.open(QIODevice::WriteOnly) && small.write(QByteArray(1000, 'x')) == 1000);
    small.close();
    QFile large(tree + "/zeros");
    EXPECT_TRUE(large.open(QIODevice::WriteOnly) && large.resize(zeros));
    large.close();
    const QString archive = temp.path() + "/release.tar.gz";
    EXPECT_EQ(QProcess::execute("tar", {"-czf", archive, "-C", temp.path() + "/source", "fennimar-voice"}), 0);
    return archive;
}

TEST(ArchiveUnpackingTest, TheListingAddsUpTheMembersAndUnpackingStopsOncePastThem) {
    QTemporaryDir temp;
    const QString archive = packRelease(temp);
    const ArchiveListing::Summary listed = ArchiveListing::read(archive);
    EXPECT_EQ(listed.members, 3);
    EXPECT_EQ(listed.bytes, zeros + 1000);

    const QString whole = temp.path() + "/whole", cut = temp.path() + "/cut";
    QDir().mkpath(whole);
    QDir().mkpath(cut);
    ArchiveExtraction::extract(archive, whole, listed);
    EXPECT_EQ(QFileInfo(whole + "/fennimar-voice/zeros").size(), zeros);

    // The same archive, once it holds more than a listing of a single small member said.
    try {
        ArchiveExtraction::extract(archive, cut, {.bytes = 1000, .members = 1});
        ADD_FAILURE() << "unpacked in full";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the archive unpacks to more than its listing holds");
    }
    EXPECT_LT(QFileInfo(cut + "/fennimar-voice/zeros").size(), qint64(4) << 20);
}

}  // namespace
