// A record encoded to JSON bytes and decoded again, as the studio stores it.
#pragma once

#include <QJsonDocument>

// Throws the record's JSON encoding and decoding errors.
template <typename Record>
Record throughJson(const Record& record) {
    const QByteArray bytes = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact);
    return Record::fromJson(QJsonDocument::fromJson(bytes).object());
}
