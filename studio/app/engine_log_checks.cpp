/*
 * Feeds the log reader fixed text piece by piece, as a running engine would write it, and tests
 * its state after each piece. One reader goes through the whole table, so a row starts from the
 * state the rows before it left, and their order is part of the test. The progress estimate and
 * the high-water mark are tested separately, on plain numbers without a file.
 */
#include "app/engine_log_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <array>
#include <cerrno>
#include <cmath>
#include <string>
#include <system_error>

#include "bridge/engine_log_tail.h"
#include "bridge/high_water_mark.h"
#include "bridge/voice_engine.h"
#include "model/unique_fd.h"

namespace {

using Phase = GenerationPhase;

// Reads errno, so it has to be called straight after the failing system call, before another call
// can overwrite it.
[[noreturn]] void fail(const char* step, const QString& path) {
    throw std::system_error(errno, std::generic_category(),
                            std::string("Could not ") + step + " the engine log " + path.toStdString());
}

// The engine writing: the text's bytes at the end of the existing file, as they are, then one poll of the tail.
void append(const QString& path, EngineLogTail& tail, const std::string& text) {
    // Opened without O_CREAT: the file must exist already, which run() sees to before the first
    // step. No newline is added to the text, so a row can stop in the middle of a line.
    const UniqueFd file(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC));
    if (!file.valid()) fail("open", path);
    if (::lseek(file.get(), 0, SEEK_END) < 0) fail("seek in", path);
    if (::write(file.get(), text.data(), text.size()) != ssize_t(text.size())) fail("write", path);
    tail.poll();
}

struct Step {
    const char* name;
    const char* text;  // nothing appended when null
    std::function<bool(const EngineLogTail&)> holds;
};

// The third row ends inside a word, at "initial", and the fourth brings "ized" and the newline:
// the phase has to stay at loading after the one and move to preparing after the other. The fifth
// row sends a tensor line again, for the lower layer 2, and must not bring loading back.
std::vector<Step> tailSteps() {
    return {
        {"tail starts in the starting stage", nullptr,
         [](const EngineLogTail& t) { return t.phase() == Phase::starting; }},
        {"model load progress follows transformer layers",
         "tonewright — Text-to-Speech Synthesis\ncreate_tensor: loading tensor blk.13.attn_q.weight\n",
         [](const EngineLogTail& t) {
             return t.phase() == Phase::loading && std::abs(t.loadFraction() - 0.5) < 0.001;
         }},
        {"a partial log line is not acted on until it is complete", "VoxCPM2Runtime: initial",
         [](const EngineLogTail& t) { return t.phase() == Phase::loading; }},
        {"initialized engine moves to preparing", "ized (embedding_scale=0.000)\n",
         [](const EngineLogTail& t) { return t.phase() == Phase::preparing; }},
        {"stages never move backwards", "create_tensor: loading tensor blk.2.attn_q.weight\n",
         [](const EngineLogTail& t) { return t.phase() == Phase::preparing; }},
        {"built graph moves to speaking", "VoxCPM2Runtime: built decode_front_half graph (timesteps=10)\n",
         [](const EngineLogTail& t) { return t.phase() == Phase::synthesizing && t.synthesisSeconds().has_value(); }},
        {"finished audio moves to saving", "Audio: 3.84s, 184320 samples\nElapsed: 34.088s, RTF=8.877\n",
         [](const EngineLogTail& t) { return t.phase() == Phase::saving; }},
    };
}

// Every phase in order, with an expected synthesis of 20 s; the figure may stay level but never fall, and never
// reaches 1 before the part is done.
bool estimateRises() {
    struct Call {
        Phase phase;
        double loadFraction;
        double inPhase;
    };
    // Time within a phase starts again at 0 when the phase changes, and the estimate may not drop
    // there. The 400 s call is twenty times the expected 20 s: even that overrun has to leave room
    // for saving.
    const std::array<Call, 10> calls{{{Phase::starting, 0, 0},
                                      {Phase::starting, 0, 3},
                                      {Phase::loading, 0.5, 1},
                                      {Phase::loading, 1, 2},
                                      {Phase::preparing, 1, 0},
                                      {Phase::preparing, 1, 9},
                                      {Phase::synthesizing, 1, 0},
                                      {Phase::synthesizing, 1, 20},
                                      {Phase::synthesizing, 1, 400},
                                      {Phase::saving, 1, 0}}};
    double previous = -1;
    for (const Call& call : calls) {
        const double value = VoiceEngine::partFraction(call.phase, call.loadFraction, call.inPhase, 20);
        // The small margin lets rounding errors pass as a level figure.
        if (value < previous - 1e-9) return false;
        previous = value;
    }
    // As the figures do not fall, the last one stands for the highest, and testing it alone is
    // enough.
    return previous < 1.0;
}

bool markHoldsItsMaximum() {
    HighWaterMark mark;
    std::vector<double> shown;
    // 0.2 after 0.3 still shows 0.3, and 0.4 after 0.5 still shows 0.5.
    for (const double value : {0.3, 0.2, 0.5, 0.4}) shown.push_back(mark.raise(value));
    return shown == std::vector<double>{0.3, 0.3, 0.5, 0.5};
}

}  // namespace

void EngineLogChecks::run(const LocalLibrary& library, CheckList& list) {
    const QString path = library.url(QStringLiteral("tail-test.log"));
    // Creates the file, or empties one left there, and closes it again at the end of the
    // statement.
    QFile(path).open(QIODevice::WriteOnly);
    EngineLogTail tail(path, 0);
    for (const Step& step : tailSteps()) {
        // The first row has no text, so the starting phase is tested before any poll.
        if (step.text) append(path, tail, step.text);
        list.check([&] { return step.holds(tail); }, QString::fromUtf8(step.name));
    }
    list.check(estimateRises, QStringLiteral("progress estimate is monotonic and never claims 100% early"));
    list.check(markHoldsItsMaximum, QStringLiteral("high-water mark keeps displayed progress from moving backwards"));
}
