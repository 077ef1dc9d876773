#include "store/archive_listing.h"

#include <QRegularExpression>
#include <stdexcept>

#include "store/tar_process.h"

namespace ArchiveListing {

namespace {

[[noreturn]] void fail(const QString& reason) { throw std::runtime_error(reason.toStdString()); }

// "-rwsr-xr-x 0/0 1234 2026-01-01 00:00 name": the type and mode, the owners, the size (major,minor for a device),
// then the date and the name. Any type counts, since tar unpacks contiguous and unknown types as regular files, and
// a date tar cannot break down is one number.
const QRegularExpression memberLine(QStringLiteral(R"(^(\S[-rwxsStT]{9}) \S+ +(\S+) +(.*)$)"));
const QRegularExpression dateThenName(QStringLiteral(R"(^\S+(?: \d\d:\d\d)? +(.*)$)"));

QString nameIn(const QString& dateAndName) {
    const QString name = dateThenName.match(dateAndName).captured(1).section(QStringLiteral(" -> "), 0, 0);
    return name.endsWith(u'/') ? name.chopped(1) : name;
}

// Links, devices and pipes show no meaningful bits; the tree's own check refuses them.
void checkStoredMode(QStringView mode, const QString& dateAndName) {
    if (QStringView(u"lhcbp").contains(mode[0])) return;
    const bool setId = mode[3].toLower() == u's' || mode[6].toLower() == u's';
    const QString why = setId ? QStringLiteral("which is set-user-ID or set-group-ID")
                        : mode[8] == u'w' ? QStringLiteral("which anyone may write to")
                                          : QString();
    if (!why.isEmpty()) fail(QStringLiteral("the archive holds %1, %2").arg(nameIn(dateAndName), why));
}

}  // namespace

Summary read(const QString& archive) {
    Summary summary;
    const auto member = [&summary](const QByteArray& line) {
        const QRegularExpressionMatch match = memberLine.match(QString::fromLocal8Bit(line));
        if (!match.hasMatch()) return false;
        checkStoredMode(match.capturedView(1), match.captured(3));
        bool number = false;
        const qint64 size = match.captured(2).toLongLong(&number);
        ++summary.members;
        if (number && size > 0) summary.bytes += std::min(size, unpackedLimit + 1);
        if (summary.bytes > unpackedLimit) fail(QStringLiteral("the archive unpacks to more than 8 GiB"));
        return true;
    };
    TarProcess::run({QStringLiteral("-tvzf"), archive, QStringLiteral("--numeric-owner")}, QStringLiteral("list"),
                    member);
    return summary;
}

}  // namespace ArchiveListing
