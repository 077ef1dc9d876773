// The engine-log reader and the progress estimate fed with fixed engine lines and phase values: recognised lines,
// complete lines only, phases that never move back, and a figure that rises and stays below 100 %.
#pragma once

#include "app/check_list.h"
#include "model/local_library.h"

namespace EngineLogChecks {

// Leaves "tail-test.log" in the test library with every text it was given.
void run(const LocalLibrary& library, CheckList& list);

}  // namespace EngineLogChecks
