// Everything the studio benchmark measures over one generated library, in the order a person would meet it:
// start-up, one store change of each kind on each page, page switches, the history search and scroll, and a
// generation of a four-segment project.
#pragma once

#include "bench_library.h"
#include "figure_table.h"

class MeteredApplication;

SizeFigures measureSize(MeteredApplication& app, LibraryShape shape);
