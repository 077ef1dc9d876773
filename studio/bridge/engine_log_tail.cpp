#include "bridge/engine_log_tail.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

#include "model/unique_fd.h"

namespace {

// Everything from the current position to the end of the file; nothing on a read error.
std::optional<QByteArray> readToEnd(int fd) {
    QByteArray bytes;
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(block, n);
    }
}

// The layer number right after the marker, when the digits there read as one.
std::optional<qint64> layerAfter(const QString& line, qsizetype markerEnd) {
    qsizetype end = markerEnd;
    while (end < line.size() && line[end].isNumber()) ++end;
    bool ok = false;
    const qint64 n = line.mid(markerEnd, end - markerEnd).toLongLong(&ok, 10);
    return ok ? std::optional(n) : std::nullopt;
}

}  // namespace

EngineLogTail::EngineLogTail(QString url, quint64 offset, Clock clock)
    : url_(std::move(url)), clock_(std::move(clock)), offset_(offset), phaseStart_(clock_()) {}

void EngineLogTail::poll() {
    const UniqueFd file(::open(QFile::encodeName(url_).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return;
    const std::lock_guard guard(lock_);
    if (::lseek(file.get(), off_t(offset_), SEEK_SET) < 0) return;
    const std::optional<QByteArray> bytes = readToEnd(file.get());
    if (!bytes || bytes->isEmpty()) return;
    offset_ += quint64(bytes->size());
    buffer_.append(*bytes);
    qsizetype lineFeed;
    while ((lineFeed = buffer_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(buffer_.constData(), lineFeed);
        buffer_.remove(0, lineFeed + 1);
        recognise(line);
    }
}

// Every marker stands at the start of a line, where the engine's own lines begin: the script and the prompt text
// are echoed escaped and quoted after a label, so no spoken text can begin a line.
void EngineLogTail::recognise(const QString& line) {
    static const QString loadingMarker = QStringLiteral("create_tensor: loading tensor blk.");
    if (line.startsWith(loadingMarker)) {
        if (const auto layer = layerAfter(line, loadingMarker.size())) {
            loadFraction_ = std::max(loadFraction_, std::min((double(*layer) + 1) / layerCount, 1.0));
        }
        moveTo(GenerationPhase::loading);
    } else if (line.startsWith(QLatin1String("VoxCPM2Runtime: initialized")) ||
               line.startsWith(QLatin1String("Loading reference WAV"))) {
        loadFraction_ = 1;
        moveTo(GenerationPhase::preparing);
    } else if (line.startsWith(QLatin1String("VoxCPM2Runtime: built decode_front_half graph"))) {
        moveTo(GenerationPhase::synthesizing);
    } else if (line.startsWith(QLatin1String("Audio:")) || line.startsWith(QLatin1String("Elapsed:")) ||
               line.startsWith(QLatin1String("WAV saved"))) {
        moveTo(GenerationPhase::saving);
    }
}

// Phases only move forward; a run that skipped synthesis reports 0 synthesis seconds.
void EngineLogTail::moveTo(GenerationPhase next) {
    if (next <= phase_) return;
    const TimePoint now = clock_();
    phase_ = next;
    phaseStart_ = now;
    if (next == GenerationPhase::synthesizing) synthesisStart_ = now;
    if (next == GenerationPhase::saving) {
        if (!synthesisEnd_) synthesisEnd_ = now;
        if (!synthesisStart_) synthesisStart_ = now;
    }
}

GenerationPhase EngineLogTail::phase() const {
    const std::lock_guard guard(lock_);
    return phase_;
}

double EngineLogTail::loadFraction() const {
    const std::lock_guard guard(lock_);
    return loadFraction_;
}

EngineLogTail::TimePoint EngineLogTail::phaseStart() const {
    const std::lock_guard guard(lock_);
    return phaseStart_;
}

std::optional<double> EngineLogTail::synthesisSeconds() const {
    const std::lock_guard guard(lock_);
    if (!synthesisStart_) return std::nullopt;
    return std::chrono::duration<double>(synthesisEnd_.value_or(clock_()) - *synthesisStart_).count();
}
