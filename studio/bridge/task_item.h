// The units of work of one job in script order: chunks to speak and pauses to write as silence.
#pragma once

#include <QString>
#include <variant>
#include <vector>

struct TaskItem {
    struct Speech {
        QString text;
        bool operator==(const Speech&) const = default;
    };
    struct Pause {
        double seconds = 0;
        bool operator==(const Pause&) const = default;
    };

    std::variant<Speech, Pause> kind;

    bool operator==(const TaskItem&) const = default;
};

namespace TaskItems {

// The text split at pause tags, every spoken part cut into engine-sized chunks.
std::vector<TaskItem> fromScript(const QString& text);

}  // namespace TaskItems
