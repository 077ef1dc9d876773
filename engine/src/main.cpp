// tonewright: one text in, one WAV file out; progress on the error stream.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_config.h"
#include "lm/common_log.h"
#include "run_synthesis.h"
#include "tensor/tensor.h"

int main(int argc, char** argv) {
    tensor::time_init();
    const std::vector<std::string> args(argv, argv + argc);
    const std::string program = argc > 0 ? argv[0] : "tonewright";
    CliConfig config;
    const ParseResult parsed = parse_command_line(args, config);
    int status = 1;
    switch (parsed.outcome) {
        case ParseOutcome::BAD_VALUE:
            lm::log_err("%s\n", parsed.error.c_str());
            std::fputs(usage_text(program).c_str(), stderr);
            break;
        case ParseOutcome::SHOW_USAGE: std::fputs(usage_text(program).c_str(), stderr); break;
        case ParseOutcome::MISSING_TEXT: lm::log_err("No input text specified. Use -t \"your text here\"\n"); break;
        case ParseOutcome::RUN: status = run_synthesis(config); break;
    }
    lm::log_flush(lm::log_main());
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
