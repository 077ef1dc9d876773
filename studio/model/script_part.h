// One piece of a parsed script: text to speak, or a stretch of silence.
#pragma once

#include <QString>
#include <variant>

struct ScriptPart {
    struct Speech {
        QString text;
        bool operator==(const Speech&) const = default;
    };
    struct Pause {
        double seconds = 0;  // a not-a-number length equals nothing
        bool operator==(const Pause&) const = default;
    };
    using Kind = std::variant<Speech, Pause>;

    Kind kind;

    bool operator==(const ScriptPart&) const = default;

    static ScriptPart speech(QString text) { return {Speech{std::move(text)}}; }
    static ScriptPart pause(double seconds) { return {Pause{seconds}}; }
};
