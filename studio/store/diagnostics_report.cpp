#include "store/diagnostics_report.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

#include "model/json_codec.h"
#include "model/private_files.h"
#include "store/engine_log_redaction.h"
#include "store/failure.h"

namespace DiagnosticsReport {

namespace {

constexpr size_t recentJobs = 10;
constexpr qsizetype tailPieces = 30;

QJsonObject jobRecord(const VoiceJob& job, const LocalLibrary& library) {
    return {
        {QStringLiteral("id"), JsonForm::uuidString(job.id)},
        {QStringLiteral("status"), JobStatusInfo::rawValue(job.status)},
        {QStringLiteral("quality"), QualityInfo::rawValue(job.quality)},
        {QStringLiteral("cpu"), job.cpu},
        {QStringLiteral("message"), job.message},
        {QStringLiteral("completedParts"), job.completedParts},
        {QStringLiteral("totalParts"), job.totalParts},
        {QStringLiteral("logTail"), logTail(library.url(job.log()))},
    };
}

qint64 takesCount(const Workspace& workspace) {
    qint64 count = 0;
    for (const VoiceProject& project : workspace.projects) {
        for (const Segment& segment : project.segments) count += qint64(segment.takes.size());
    }
    return count;
}

}  // namespace

QJsonObject make(const Workspace& workspace, const LocalLibrary& library, const Facts& facts) {
    const std::vector<VoiceJob>& jobs = workspace.jobs;
    QJsonArray recent;
    for (size_t i = jobs.size() - std::min(jobs.size(), recentJobs); i < jobs.size(); ++i) {
        recent.append(jobRecord(jobs[i], library));
    }
    const QJsonValue estimate =
        workspace.secondsPerCharacter ? QJsonValue(*workspace.secondsPerCharacter) : QJsonValue(QJsonValue::Null);
    return {
        {QStringLiteral("appVersion"), facts.appVersion},
        {QStringLiteral("osVersion"), facts.osVersion},
        {QStringLiteral("memoryGB"), facts.memoryGB},
        {QStringLiteral("engineReady"), facts.engineReady},
        {QStringLiteral("engineMessage"), facts.engineMessage},
        {QStringLiteral("projectsCount"), qint64(workspace.projects.size())},
        {QStringLiteral("voicesCount"), qint64(workspace.voices.size())},
        {QStringLiteral("takesCount"), takesCount(workspace)},
        {QStringLiteral("secondsPerCharacter"), estimate},
        {QStringLiteral("recentJobs"), recent},
        {QStringLiteral("timestamp"), facts.timestamp.toUTC().toString(Qt::ISODate)},
    };
}

QString logTail(const QString& path) {
    QByteArray bytes;
    if (failureOf([&] { bytes = PrivateFiles::read(path); })) return {};
    // Stateless: a sequence cut off at the end of the file is an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) return {};
    // Line feed, vertical tab, form feed, carriage return, next line, line and paragraph separators, each one a
    // break of its own: a carriage return and line feed leave an empty piece between them.
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\x{0B}\\f\\r\\x{85}\\x{2028}\\x{2029}]"));
    // Before the cut, so that an echoed value holding a line separator goes as a whole.
    const QStringList pieces = EngineLogRedaction::redacted(text).split(lineBreak);
    return pieces.mid(std::max<qsizetype>(pieces.size() - tailPieces, 0)).join(u'\n');
}

}  // namespace DiagnosticsReport
