/*
 * Reads and writes typed JSON fields. A read first looks the key up, through required or present,
 * then passes the value to the converter for its type, which throws on a mismatch; the optional
 * readers go through maybe, which skips the converter for an absent value. Writes collect in one
 * object and return the writer for chaining. Dates and identifiers use the JsonForm functions in
 * both classes or their converters, so their stored form is decided in one place.
 */
#include "model/json_codec.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>

namespace JsonForm {

namespace {

const QDateTime& referenceDate() {
    // Built on first use, so it does not depend on the order of static initialisation; UTC keeps
    // the local time zone from shifting it.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return reference;
}

// In floating point, so that no date overflows.
double referenceSeconds(qint64 msecsSinceEpoch) {
    // Subtracting as qint64 would overflow near the smallest value. One and a half seconds after
    // the reference gives 1.5.
    return (double(msecsSinceEpoch) - double(referenceDate().toMSecsSinceEpoch())) / 1000.0;
}

}  // namespace

double secondsSinceReference(const QDateTime& t) { return referenceSeconds(t.toMSecsSinceEpoch()); }

// The range is that of the dates a QDateTime holds, measured by the encoding itself: any date decoded here
// encodes to a number inside it again, so a saved workspace always loads.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds) {
    using Limits = std::numeric_limits<qint64>;
    static const double earliest = referenceSeconds(Limits::min());
    static const double latest = referenceSeconds(Limits::max());
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(seconds >= earliest && seconds <= latest)) return std::nullopt;
    // Rounding removes the small error a decimal fraction picks up as a double, so the date lands
    // on a whole millisecond; 1.5 becomes 1500 before the offset is added.
    const double msecs = std::round(seconds * 1000.0) + double(referenceDate().toMSecsSinceEpoch());
    // Rounding at the ends can step one unit past what a qint64 holds.
    const qint64 sinceEpoch = msecs >= 0x1p63 ? Limits::max() : qint64(std::max(msecs, -0x1p63));
    return QDateTime::fromMSecsSinceEpoch(sinceEpoch, QTimeZone::utc());
}

// QUuid writes lower case, hence the conversion.
QString uuidString(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace JsonForm

// Never returns; the converters rely on this when they use a value right after their check.
void JsonReader::fail(const QString& key, const char* what) {
    throw JsonDecodingError(QStringLiteral("The value of \"%1\" %2.").arg(key, QString::fromUtf8(what)).toStdString());
}

std::optional<QJsonValue> JsonReader::present(const QString& key) const {
    const auto it = object_.constFind(key);
    // A null counts as missing: optional readers give nothing for it, required ones throw.
    if (it == object_.constEnd() || it->isNull()) return std::nullopt;
    return *it;
}

// The result always holds a value, so callers dereference it unchecked.
std::optional<QJsonValue> JsonReader::required(const QString& key) const {
    std::optional<QJsonValue> v = present(key);
    if (!v) fail(key, "is missing");
    return v;
}

namespace {

QString asString(const QString& key, const QJsonValue& v) {
    // The check comes first because toString would quietly give an empty string for another type.
    if (!v.isString()) JsonReader::fail(key, "is not a string");
    return v.toString();
}

double asNumber(const QString& key, const QJsonValue& v) {
    if (!v.isDouble()) JsonReader::fail(key, "is not a number");
    return v.toDouble();
}

qint64 asInteger(const QString& key, const QJsonValue& v) {
    const double d = asNumber(key, v);
    // 3.0 passes and 2.5 fails. The bound lies just below 2^53, up to which a double holds whole
    // numbers exactly, and it keeps the cast in range.
    if (d != std::floor(d) || std::fabs(d) > 9.0e15) JsonReader::fail(key, "is not a whole number");
    return qint64(d);
}

bool asFlag(const QString& key, const QJsonValue& v) {
    if (!v.isBool()) JsonReader::fail(key, "is not true or false");
    return v.toBool();
}

QUuid asUuid(const QString& key, const QJsonValue& v) {
    const QString s = asString(key, v);
    const QUuid id = QUuid::fromString(s);
    // fromString gives a null id for unreadable text; the length check also refuses the form in
    // braces, which has 38 characters.
    if (s.size() != 36 || id.isNull()) JsonReader::fail(key, "is not an identifier");
    return id;
}

QDateTime asDate(const QString& key, const QJsonValue& v) {
    const std::optional<QDateTime> date = JsonForm::dateFromReferenceSeconds(asNumber(key, v));
    if (!date) JsonReader::fail(key, "is outside the range of dates");
    return *date;
}

QJsonObject asObject(const QString& key, const QJsonValue& v) {
    if (!v.isObject()) JsonReader::fail(key, "is not an object");
    return v.toObject();
}

QJsonArray asArray(const QString& key, const QJsonValue& v) {
    if (!v.isArray()) JsonReader::fail(key, "is not a list");
    return v.toArray();
}

// Only absence gives nothing. A value that is present but of the wrong type still throws, even for
// an optional field.
template <typename T, typename F>
std::optional<T> maybe(const std::optional<QJsonValue>& v, const QString& key, F convert) {
    if (!v) return std::nullopt;
    return convert(key, *v);
}

}  // namespace

QString JsonReader::string(const QString& key) const { return asString(key, *required(key)); }
std::optional<QString> JsonReader::optionalString(const QString& key) const {
    return maybe<QString>(present(key), key, asString);
}
double JsonReader::number(const QString& key) const { return asNumber(key, *required(key)); }
std::optional<double> JsonReader::optionalNumber(const QString& key) const {
    return maybe<double>(present(key), key, asNumber);
}
qint64 JsonReader::integer(const QString& key) const { return asInteger(key, *required(key)); }
std::optional<qint64> JsonReader::optionalInteger(const QString& key) const {
    return maybe<qint64>(present(key), key, asInteger);
}
bool JsonReader::flag(const QString& key) const { return asFlag(key, *required(key)); }
std::optional<bool> JsonReader::optionalFlag(const QString& key) const { return maybe<bool>(present(key), key, asFlag); }
QUuid JsonReader::uuid(const QString& key) const { return asUuid(key, *required(key)); }
std::optional<QUuid> JsonReader::optionalUuid(const QString& key) const {
    return maybe<QUuid>(present(key), key, asUuid);
}
QDateTime JsonReader::date(const QString& key) const { return asDate(key, *required(key)); }
std::optional<QDateTime> JsonReader::optionalDate(const QString& key) const {
    return maybe<QDateTime>(present(key), key, asDate);
}
QJsonObject JsonReader::object(const QString& key) const { return asObject(key, *required(key)); }
std::optional<QJsonObject> JsonReader::optionalObject(const QString& key) const {
    return maybe<QJsonObject>(present(key), key, asObject);
}
QJsonArray JsonReader::array(const QString& key) const { return asArray(key, *required(key)); }
std::optional<QJsonArray> JsonReader::optionalArray(const QString& key) const {
    return maybe<QJsonArray>(present(key), key, asArray);
}

// A key written twice keeps the later value.
JsonWriter& JsonWriter::string(const QString& key, const QString& v) {
    object_.insert(key, v);
    return *this;
}

JsonWriter& JsonWriter::number(const QString& key, double v) {
    // JSON has no form for NaN or infinity, so the failure surfaces here, before anything is
    // inserted.
    if (!std::isfinite(v)) {
        throw JsonEncodingError(QStringLiteral("The value of \"%1\" is not a finite number.").arg(key).toStdString());
    }
    object_.insert(key, v);
    return *this;
}

JsonWriter& JsonWriter::integer(const QString& key, qint64 v) {
    object_.insert(key, v);
    return *this;
}

JsonWriter& JsonWriter::flag(const QString& key, bool v) {
    object_.insert(key, v);
    return *this;
}

JsonWriter& JsonWriter::uuid(const QString& key, const QUuid& v) { return string(key, JsonForm::uuidString(v)); }

// Stored as a plain number, with milliseconds as the fraction.
JsonWriter& JsonWriter::date(const QString& key, const QDateTime& v) {
    return number(key, JsonForm::secondsSinceReference(v));
}

// Takes ready-made values such as nested objects and lists, without the finiteness check that
// number makes.
JsonWriter& JsonWriter::value(const QString& key, const QJsonValue& v) {
    object_.insert(key, v);
    return *this;
}
