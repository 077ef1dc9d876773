/*
 * Rewrites a log line by line and keeps the number and order of its lines, as it splits and joins
 * on the same line feed.
 */
#include "store/engine_log_redaction.h"

#include <QStringList>

namespace EngineLogRedaction {

QString redacted(const QString& log) {
    static const QString labels[] = {QStringLiteral("  Text:     \""), QStringLiteral("  Prompt text: \"")};
    QStringList lines = log.split(u'\n');
    for (QString& line : lines) {
        for (const QString& label : labels) {
            if (line.startsWith(label)) line = label + QStringLiteral("[removed]\"");
        }
    }
    return lines.join(u'\n');
}

}  // namespace EngineLogRedaction
