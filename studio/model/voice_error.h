// The studio's own error: one complete sentence for the user, shown unchanged.
#pragma once

#include <QString>
#include <exception>
#include <string>

class VoiceError : public std::exception {
public:
    explicit VoiceError(QString sentence) : message_(std::move(sentence)), utf8_(message_.toStdString()) {}

    QString errorDescription() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};
