/*
 * Builds the self-test report in one call: a JSON object filled from the arguments, the CPU
 * architecture Qt was built for and the current UTC time, returned as indented bytes.
 */
#include "app/verification_report.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

QByteArray VerificationReport::encode(const QStringList& passed, bool realGeneration, const QString& resources,
                                      const QString& testLibrary) {
    // QJsonObject keeps its keys sorted itself, so the order of these entries does not shape the
    // output. The count is taken from passed, so the two agree.
    const QJsonObject report{
        {QStringLiteral("architecture"), QSysInfo::buildCpuArchitecture()},
        {QStringLiteral("count"), passed.size()},
        {QStringLiteral("minimumOS"), QStringLiteral("Debian 12")},
        {QStringLiteral("passed"), QJsonArray::fromStringList(passed)},
        {QStringLiteral("realGeneration"), realGeneration},
        {QStringLiteral("resources"), resources},
        {QStringLiteral("testLibrary"), testLibrary},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
    };
    // Qt's writer leaves slashes as they are; in JSON text a slash can only stand inside a string.
    return QJsonDocument(report).toJson(QJsonDocument::Indented).replace("/", "\\/");
}
