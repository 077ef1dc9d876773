// Ordering of dot-separated release versions such as 1.2.0.
#pragma once

#include <QString>
#include <vector>

namespace ReleaseVersion {

// Trimmed and split at "."; empty pieces and pieces that are not decimal integers are dropped, so 1.2.beta.3 gives
// 1, 2, 3 and 1.1.0-beta gives 1, 1.
std::vector<qint64> numbers(const QString& version);
// Negative, zero or positive as a orders before, with or after b; a missing place counts as 0.
int compare(const QString& a, const QString& b);
// A greater version, or the same version with a greater build.
bool isNewer(const QString& version, qint64 build, const QString& currentVersion, qint64 currentBuild);

}  // namespace ReleaseVersion
