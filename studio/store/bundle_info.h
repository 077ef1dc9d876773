// The installed tree's identity keys, read from Info.json in the resources folder.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace BundleInfo {

// The text under key; absent when the file, the key or a text value is missing, and when the file passes 1 MiB.
std::optional<QString> text(const QString& resources, const QString& key);
// "CFBundleShortVersionString", else "1.1.0".
QString shortVersion(const QString& resources);
// "CFBundleVersion" read as a decimal integer, else 3.
qint64 build(const QString& resources);
// An optional "+" or "-", then decimal digits only, within the 64-bit signed range.
std::optional<qint64> decimalInteger(QStringView text);

}  // namespace BundleInfo
