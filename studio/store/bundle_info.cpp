#include "store/bundle_info.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace BundleInfo {

namespace {

// A release's file takes a few hundred bytes; one from an unpacked archive may take gigabytes, and is not read whole.
constexpr qint64 largestFile = 1 << 20;

}  // namespace

std::optional<QString> text(const QString& resources, const QString& key) {
    QFile file(resources + QStringLiteral("/Info.json"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.read(largestFile + 1);
    if (bytes.size() > largestFile) return std::nullopt;
    const QJsonValue value = QJsonDocument::fromJson(bytes).object().value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

QString shortVersion(const QString& resources) {
    return text(resources, QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("1.1.0"));
}

qint64 build(const QString& resources) {
    const std::optional<QString> value = text(resources, QStringLiteral("CFBundleVersion"));
    return value ? decimalInteger(*value).value_or(3) : 3;
}

std::optional<qint64> decimalInteger(QStringView text) {
    const QStringView digits = text.startsWith(u'+') || text.startsWith(u'-') ? text.mid(1) : text;
    if (digits.isEmpty()) return std::nullopt;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
    }
    // Checked above: toLongLong would also take white space and other digit forms.
    bool ok = false;
    const qint64 value = text.startsWith(u'+') ? digits.toLongLong(&ok) : text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace BundleInfo
