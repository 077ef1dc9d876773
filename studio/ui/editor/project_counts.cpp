/*
 * Counts in one pass over the segments; characters come from each segment's script, not from the
 * texts stored with its takes.
 */
#include "ui/editor/project_counts.h"

#include "model/text_util.h"
#include "model/voice_project.h"

ProjectCounts ProjectCounts::of(const VoiceProject* project) {
    ProjectCounts counts;
    if (!project) return counts;
    counts.segments = qsizetype(project->segments.size());
    for (const Segment& segment : project->segments) {
        counts.takes += qsizetype(segment.takes.size());
        counts.characters += TextUtil::characterCount(segment.text);
    }
    return counts;
}
