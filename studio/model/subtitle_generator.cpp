/*
 * Turns a project into timed cues, then cues into SRT or WebVTT text. cues walks the segments with
 * a running clock, and the project overloads pass its result to the overloads that take cues. Both
 * formats share one cue layout and one time formatter, and differ in the header, the millisecond
 * separator and the escaping of text.
 */
#include "model/subtitle_generator.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "model/pause_tag_parser.h"
#include "model/text_util.h"
#include "model/voice_project.h"

namespace SubtitleGenerator {

namespace {

// The joiner never puts more silence than this between two takes.
constexpr double longestJoinPause = 2.0;
// Below 2^63, so the whole seconds always fit a signed 64-bit count.
constexpr double largestFormattedSeconds = 9.2e18;

// A negative or not-a-number pause fails the comparison and gives 0; 3.0 gives 2.0.
double joinPause(double pause) { return pause > 0 ? std::min(pause, longestJoinPause) : 0; }

// A blank line would end the cue early in both formats, so blank lines go; the others keep their spacing.
QString withoutBlankLines(const QString& text) {
    // The pair comes first, so a CRLF counts as one break.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList kept;
    for (const QString& line : text.split(lineBreak)) {
        if (!TextUtil::trimmed(line).isEmpty()) kept.append(line);
    }
    return kept.join(u'\n');
}

QString formatTime(double seconds, char millisecondSeparator) {
    const double s = std::isnan(seconds) || seconds < 0 ? 0 : std::min(seconds, largestFormattedSeconds);
    const double whole = std::trunc(s);
    const qint64 w = static_cast<qint64>(whole);
    // Rounding the fraction of 1.9996 gives 1000 milliseconds; the cap makes it 999, so no carry
    // into the seconds is needed.
    const qint64 ms = std::min<qint64>(std::llround((s - whole) * 1000), 999);
    // 3725.5 with a comma gives "01:02:05,500"; hours grow past two digits when needed.
    return QString::asprintf("%02lld:%02lld:%02lld%c%03lld", w / 3600, w % 3600 / 60, w % 60, millisecondSeparator,
                             ms);
}

// The text is separate from the cue so that WebVTT can pass it escaped. The empty last entry
// becomes the blank line that ends a cue once the lines are joined.
void appendCue(QStringList& lines, const SubtitleCue& cue, QString (*formatter)(double), const QString& text) {
    lines << QString::number(cue.index) << formatter(cue.startTime) + QStringLiteral(" --> ") + formatter(cue.endTime)
          << text << QString();
}

// "&" first, so the entities the other two become stay as they are.
QString escapedForWebVtt(QString text) {
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

}  // namespace

std::vector<SubtitleCue> cues(const VoiceProject& project) {
    std::vector<SubtitleCue> out;
    double t = 0;
    for (const Segment& segment : project.segments) {
        const std::optional<AudioTake> take = segment.selectedTake();
        // Without a selected take there is no audio, so neither time nor pause is added.
        if (!take) continue;
        const double duration = take->duration > 0 ? take->duration : 0;
        const QString text = cueText(segment.text);
        if (duration > 0 && !text.isEmpty()) {
            out.push_back({static_cast<qint64>(out.size()) + 1, t, t + duration, text});
        }
        // Runs even when no cue was made, as the take still fills the timeline. Takes of 2 and 3
        // seconds with a pause of 0.5 give cues at 0 to 2 and 2.5 to 5.5.
        t += duration + joinPause(project.pause);
    }
    return out;
}

QString cueText(const QString& script) { return withoutBlankLines(PauseTagParser::cleanTextWithoutTags(script)); }

QString formatSRTTime(double seconds) { return formatTime(seconds, ','); }

QString formatVTTTime(double seconds) { return formatTime(seconds, '.'); }

QString generateSRT(const VoiceProject& project) { return generateSRT(cues(project)); }

QString generateVTT(const VoiceProject& project) { return generateVTT(cues(project)); }

QString generateSRT(const std::vector<SubtitleCue>& cues) {
    QStringList lines;
    for (const SubtitleCue& cue : cues) appendCue(lines, cue, formatSRTTime, cue.text);
    return lines.join(u'\n');
}

QString generateVTT(const std::vector<SubtitleCue>& cues) {
    QStringList lines = {QStringLiteral("WEBVTT"), QString()};
    for (const SubtitleCue& cue : cues) appendCue(lines, cue, formatVTTTime, escapedForWebVtt(cue.text));
    return lines.join(u'\n');
}

}  // namespace SubtitleGenerator
