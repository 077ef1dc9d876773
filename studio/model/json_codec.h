// The strict typed layer between records and QJsonObject: required and optional fields, the JSON
// form of each field type, and the two failures (decoding, encoding).
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

struct JsonDecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct JsonEncodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace JsonForm {

// Points in time are seconds since 2001-01-01 00:00:00 UTC.
double secondsSinceReference(const QDateTime& t);
// Nothing for a number that is not finite or lies beyond the dates a QDateTime holds.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds);
// The canonical upper-case 8-4-4-4-12 form.
QString uuidString(const QUuid& id);

}  // namespace JsonForm

// Reads the fields of one record; every failure throws JsonDecodingError naming the key.
class JsonReader {
public:
    explicit JsonReader(QJsonObject object) : object_(std::move(object)) {}

    QString string(const QString& key) const;
    std::optional<QString> optionalString(const QString& key) const;
    double number(const QString& key) const;
    std::optional<double> optionalNumber(const QString& key) const;
    qint64 integer(const QString& key) const;
    std::optional<qint64> optionalInteger(const QString& key) const;
    bool flag(const QString& key) const;
    std::optional<bool> optionalFlag(const QString& key) const;
    QUuid uuid(const QString& key) const;
    std::optional<QUuid> optionalUuid(const QString& key) const;
    QDateTime date(const QString& key) const;
    std::optional<QDateTime> optionalDate(const QString& key) const;
    QJsonObject object(const QString& key) const;
    std::optional<QJsonObject> optionalObject(const QString& key) const;
    QJsonArray array(const QString& key) const;
    std::optional<QJsonArray> optionalArray(const QString& key) const;

    // An enumeration stored as its raw string; parse gives nothing for an unknown value.
    template <typename E>
    E enumeration(const QString& key, const std::function<std::optional<E>(const QString&)>& parse) const {
        const QString raw = string(key);
        const std::optional<E> value = parse(raw);
        if (!value) fail(key, "is not a known value");
        return *value;
    }
    template <typename E>
    std::optional<E> optionalEnumeration(const QString& key,
                                         const std::function<std::optional<E>(const QString&)>& parse) const {
        const std::optional<QString> raw = optionalString(key);
        if (!raw) return std::nullopt;
        const std::optional<E> value = parse(*raw);
        if (!value) fail(key, "is not a known value");
        return value;
    }

    // Each element of an array of objects read with read(object).
    template <typename T>
    static std::vector<T> records(const QJsonArray& array, const std::function<T(const QJsonObject&)>& read) {
        std::vector<T> out;
        for (const QJsonValue& v : array) {
            if (!v.isObject()) throw JsonDecodingError("an element of a list is not an object");
            out.push_back(read(v.toObject()));
        }
        return out;
    }

    [[noreturn]] static void fail(const QString& key, const char* what);

private:
    // The value of key when present and not null.
    std::optional<QJsonValue> present(const QString& key) const;
    std::optional<QJsonValue> required(const QString& key) const;

    QJsonObject object_;
};

// Writes the fields of one record; a number that is not finite throws JsonEncodingError.
class JsonWriter {
public:
    JsonWriter& string(const QString& key, const QString& value);
    JsonWriter& number(const QString& key, double value);
    JsonWriter& integer(const QString& key, qint64 value);
    JsonWriter& flag(const QString& key, bool value);
    JsonWriter& uuid(const QString& key, const QUuid& value);
    JsonWriter& date(const QString& key, const QDateTime& value);
    JsonWriter& value(const QString& key, const QJsonValue& value);

    QJsonObject object() const { return object_; }

private:
    QJsonObject object_;
};
