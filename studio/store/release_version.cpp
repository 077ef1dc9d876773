/*
 * Compares versions as lists of numbers, place by place, with the build number as the tie-break.
 */
#include "store/release_version.h"

#include <QList>
#include <algorithm>

#include "store/bundle_info.h"

namespace ReleaseVersion {

std::vector<qint64> numbers(const QString& version) {
    std::vector<qint64> out;
    for (QStringView piece : QStringView(version).trimmed().split(u'.', Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> number = BundleInfo::decimalInteger(piece)) out.push_back(*number);
    }
    return out;
}

int compare(const QString& a, const QString& b) {
    const std::vector<qint64> x = numbers(a), y = numbers(b);
    // 1.10 comes after 1.9 because 10 > 9 as numbers, and 1.2 equals 1.2.0 because the missing
    // third place is read as 0.
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const qint64 p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q) return p < q ? -1 : 1;
    }
    return 0;
}

bool isNewer(const QString& version, qint64 build, const QString& currentVersion, qint64 currentBuild) {
    const int order = compare(version, currentVersion);
    // With an older version, a higher build does not help.
    return order > 0 || (order == 0 && build > currentBuild);
}

}  // namespace ReleaseVersion
