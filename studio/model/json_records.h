// Lists of records in their JSON form: an array of each record's object, in list order.
#pragma once

#include <QJsonArray>
#include <optional>
#include <vector>

#include "model/json_codec.h"

template <typename List>
QJsonArray recordsToJson(const List& records) {
    QJsonArray array;
    for (const auto& record : records) array.append(record.toJson());
    return array;
}

template <typename T>
std::vector<T> recordsFromJson(const QJsonArray& array) {
    return JsonReader::records<T>(array, T::fromJson);
}

template <typename T>
std::optional<std::vector<T>> optionalRecordsFromJson(const JsonReader& reader, const QString& key) {
    const std::optional<QJsonArray> array = reader.optionalArray(key);
    if (!array) return std::nullopt;
    return recordsFromJson<T>(*array);
}
