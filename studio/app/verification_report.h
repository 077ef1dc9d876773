// verification.json: what a passed self-test proved, where, and when.
#pragma once

#include <QString>
#include <QStringList>

namespace VerificationReport {

// The report's bytes: the eight members with sorted keys, indented, every slash written "\/".
QByteArray encode(const QStringList& passed, bool realGeneration, const QString& resources, const QString& testLibrary);

}  // namespace VerificationReport
