// One tonewright run: initialise the runtime, generate in the chosen mode, write the WAV file.
#pragma once

#include "cli_config.h"

// The process exit status: 0 when the WAV file was written, 1 otherwise.
int run_synthesis(const CliConfig& config);
