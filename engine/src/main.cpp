// tonewright: one text in, one WAV file out; progress on the error stream.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli_config.h"
#include "lm/common_log.h"
#include "process_heap.h"
#include "tensor/log.h"
#include "run_synthesis.h"
#include "tensor/tensor.h"

namespace {

int run(const std::vector<std::string>& args) {
    const std::string program = args.empty() ? "tonewright" : args[0];
    CliConfig config;
    const ParseResult parsed = parse_command_line(args, config);
    switch (parsed.outcome) {
        case ParseOutcome::BAD_VALUE:
            lm::log_err("%s\n", parsed.error.c_str());
            std::fputs(usage_text(program).c_str(), stderr);
            return 1;
        case ParseOutcome::SHOW_USAGE: std::fputs(usage_text(program).c_str(), stderr); return 1;
        case ParseOutcome::MISSING_TEXT: lm::log_err("No input text specified. Use -t \"your text here\"\n"); return 1;
        case ParseOutcome::RUN: return run_synthesis(config);
    }
    return 1;
}

// Whatever is thrown below ends the run with a failure line, never an abort.
int run_catching(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv, argv + argc));
    } catch (const std::bad_alloc&) {
        lm::log_err("Generation failed: out of memory\n");
    } catch (const std::exception& e) {
        lm::log_err("Generation failed: %s\n", tensor::escape_log_value(e.what()).c_str());
    } catch (...) {
        lm::log_err("Generation failed: unexpected error\n");
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that leaves a FIFO output early makes the write fail with a line, not kill the run.
    std::signal(SIGPIPE, SIG_IGN);
    tune_process_heap();
    tensor::time_init();
    const int status = run_catching(argc, argv);
    lm::log_flush(lm::log_main());
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
