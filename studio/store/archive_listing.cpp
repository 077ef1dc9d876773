#include "store/archive_listing.h"

#include <QRegularExpression>
#include <stdexcept>

#include "store/tar_process.h"

namespace ArchiveListing {

namespace {

[[noreturn]] void fail(const QString& reason) { throw std::runtime_error(reason.toStdString()); }

// "-rwsr-xr-x 0/0 1234 2026-01-01 00:00 name": the mode, the owners, the size (major,minor for a device), the date,
// the time and the name.
const QRegularExpression memberLine(QStringLiteral(R"(^([-dlhcbps][-rwxsStT]{9})\s+\S+\s+(\S+)\s+\S+\s+\S+\s(.*)$)"));

// Links and devices show no meaningful bits; the tree's own check refuses them.
void checkStoredMode(QStringView mode, const QString& name) {
    if (mode[0] != u'-' && mode[0] != u'd') return;
    if (mode[3].toLower() == u's' || mode[6].toLower() == u's') {
        fail(QStringLiteral("the archive holds %1, which is set-user-ID or set-group-ID").arg(name));
    }
    if (mode[8] == u'w') fail(QStringLiteral("the archive holds %1, which anyone may write to").arg(name));
}

}  // namespace

Summary read(const QString& archive) {
    Summary summary;
    const auto member = [&summary](const QByteArray& line) {
        const QRegularExpressionMatch match = memberLine.match(QString::fromLocal8Bit(line));
        if (!match.hasMatch()) return false;
        const QString name = match.captured(3).section(QStringLiteral(" -> "), 0, 0);
        checkStoredMode(match.capturedView(1), name.endsWith(u'/') ? name.chopped(1) : name);
        bool number = false;
        const qint64 size = match.captured(2).toLongLong(&number);
        ++summary.members;
        if (number) summary.bytes += std::min(size, unpackedLimit + 1);
        if (summary.bytes > unpackedLimit) fail(QStringLiteral("the archive unpacks to more than 8 GiB"));
        return true;
    };
    TarProcess::run({QStringLiteral("-tvzf"), archive, QStringLiteral("--numeric-owner")}, QStringLiteral("list"),
                    member);
    return summary;
}

}  // namespace ArchiveListing
