// A failure of the audio-file layer (open, decode, read, write), passed to the user unchanged.
#pragma once

#include <QString>
#include <stdexcept>

class AudioFileError : public std::runtime_error {
public:
    explicit AudioFileError(const QString& description) : std::runtime_error(description.toStdString()) {}

    QString errorDescription() const { return QString::fromStdString(what()); }
};
