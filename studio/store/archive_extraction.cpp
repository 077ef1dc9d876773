#include "store/archive_extraction.h"

#include <QRegularExpression>
#include <stdexcept>

#include "store/tar_process.h"

namespace ArchiveExtraction {

namespace {

// tar reports the bytes it has read every 100 records of 10 KiB.
constexpr int checkpointRecords = 100;
const QRegularExpression checkpointLine(QStringLiteral(R"(: read r: (\d+) )"));
// Per member, a header and a long name's header and name; then the end blocks and the last record's padding.
constexpr qint64 memberHeaders = 8192;
constexpr qint64 streamEnd = 65536;

}  // namespace

void extract(const QString& archive, const QString& staging, const ArchiveListing::Summary& listed) {
    const qint64 limit = listed.bytes + listed.members * memberHeaders + streamEnd;
    const auto checkpoint = [limit](const QByteArray& line) {
        const QRegularExpressionMatch match = checkpointLine.match(QString::fromLatin1(line));
        if (!match.hasMatch()) return false;
        if (match.captured(1).toLongLong() > limit) {
            throw std::runtime_error("the archive unpacks to more than its listing holds");
        }
        return true;
    };
    // An argument list, never a shell line. GNU tar strips a leading "/" and refuses "..", ending with status 2.
    TarProcess::run({QStringLiteral("-xzf"), archive, QStringLiteral("-C"), staging, QStringLiteral("--no-same-owner"),
                     QStringLiteral("--no-same-permissions"), QStringLiteral("--checkpoint=%1").arg(checkpointRecords),
                     QStringLiteral("--checkpoint-action=echo=read %{r}T")},
                    QStringLiteral("unpack"), checkpoint);
}

}  // namespace ArchiveExtraction
