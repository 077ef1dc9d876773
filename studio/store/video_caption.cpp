/*
 * Joins the segment texts in project order; no segments give an empty caption.
 */
#include "store/video_caption.h"

#include <QStringList>

QString videoCaption(const VoiceProject& project) {
    QStringList texts;
    for (const Segment& segment : project.segments) texts << segment.text;
    return texts.join(u' ');
}
