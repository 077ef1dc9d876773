/*
 * Turns a script into a flat list of items, keeping the order in which the parser returns pauses
 * and speech.
 */
#include "bridge/task_item.h"

#include "model/pause_tag_parser.h"
#include "model/script_chunks.h"

namespace TaskItems {

std::vector<TaskItem> fromScript(const QString& text) {
    std::vector<TaskItem> items;
    for (const ScriptPart& part : PauseTagParser::parse(text)) {
        if (const auto* pause = std::get_if<ScriptPart::Pause>(&part.kind)) {
            items.push_back({TaskItem::Pause{pause->seconds}});
            continue;
        }
        // A part that is not a pause must be speech, or std::get throws; one part may add several
        // items.
        for (QString& chunk : ScriptChunks::split(std::get<ScriptPart::Speech>(part.kind).text)) {
            items.push_back({TaskItem::Speech{std::move(chunk)}});
        }
    }
    return items;
}

}  // namespace TaskItems
