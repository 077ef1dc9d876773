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

QByteArray octal(qint64 value, int digits) { return QByteArray::number(value, 8).rightJustified(digits, '0'); }

// A tar member as a hand-made ustar header and its data. The time is stored in base 256, as GNU tar does with times
// past the octal field; one this large cannot be broken down into a date.
QByteArray member(const QByteArray& name, char type, int mode, qint64 size, qint64 time) {
    QByteArray block(512, '\0');
    const auto put = [&block](int offset, const QByteArray& field) { block.replace(offset, field.size(), field); };
    put(0, name);
    put(100, octal(mode, 7));
    put(108, octal(0, 7) + '\0' + octal(0, 7));
    put(124, octal(size, 11));
    block[136] = char(0x80);
    for (int i = 0; i < 8; ++i) block[147 - i] = char(time >> (8 * i));
    block[156] = type;
    put(257, QByteArray("ustar\0" "00", 8));
    put(148, QByteArray(8, ' '));
    int sum = 0;
    for (const char c : block) sum += uchar(c);
    put(148, octal(sum, 6) + '\0');
    return block + QByteArray(size, 'x').leftJustified((size + 511) / 512 * 512, '\0');
}

QString gzipped(const QTemporaryDir& temp, const QByteArray& members) {
    const QString archive = temp.path() + "/odd.tar.gz";
    QProcess gzip;
    gzip.setStandardOutputFile(archive);
    gzip.start("gzip", {"-c"});
    gzip.write(members + QByteArray(1024, '\0'));
    gzip.closeWriteChannel();
    EXPECT_TRUE(gzip.waitForFinished() && gzip.exitCode() == 0);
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

// tar unpacks contiguous files and types it does not know as regular files, and shows a date it cannot break down as
// one number: such members count and have their modes checked like any other.
TEST(ArchiveUnpackingTest, MembersTarListsUnusuallyCountAndAreChecked) {
    constexpr qint64 farFuture = qint64(1) << 62, now = 1'800'000'000;
    struct Case {
        const char* name;
        char type;
        qint64 time;
    };
    const Case cases[] = {{"fennimar-voice/far-future", '0', farFuture},
                          {"fennimar-voice/contiguous", '7', now},
                          {"fennimar-voice/unknown", 'Z', now}};
    QTemporaryDir temp;
    QByteArray members;
    for (const Case& c : cases) members += member(c.name, c.type, 0644, 5000, c.time);
    const ArchiveListing::Summary listed = ArchiveListing::read(gzipped(temp, members));
    EXPECT_EQ(listed.members, 3);
    EXPECT_EQ(listed.bytes, 15000);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ArchiveListing::read(gzipped(temp, member(c.name, c.type, 04755, 5000, c.time)));
            ADD_FAILURE() << "listed";
        } catch (const std::runtime_error& error) {
            // tar adds its own words after a name of an unknown type.
            const std::string message = error.what();
            EXPECT_TRUE(message.starts_with("the archive holds " + std::string(c.name)) &&
                        message.ends_with(", which is set-user-ID or set-group-ID"))
                << message;
        }
    }
}

}  // namespace
