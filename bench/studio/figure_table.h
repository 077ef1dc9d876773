// The figures of the studio benchmark, their table over the library sizes and the closing summary line.
#pragma once

#include <string>
#include <vector>

#include "bench_library.h"

enum class FigureKind {
    action,            // main-thread milliseconds of one user-visible change or input
    pageSwitch,        // main-thread milliseconds of switching to a page
    widgets,           // widgets created by a change that touches a row
    untouchedWidgets,  // widgets created by a change that touches no row
    cost,              // any other milliseconds that should not grow faster than the library
    jobStall,          // the event loop's worst stall during the generation
    jobWall,           // the generation's wall time
    info,              // context, not a cost
};

struct Figure {
    std::string name;
    FigureKind kind;
    double value;
};

struct SizeFigures {
    LibraryShape shape;
    std::vector<Figure> figures;

    std::string label() const;
    const Figure* find(const std::string& name) const;
    double worst(FigureKind kind) const;
};

// One row per figure name, in the order of the first size that has it, one column per size.
void printTable(const std::vector<SizeFigures>& sizes);

// The summary of large (10,000 takes) against small (100) and middle (1,000). Growth divides each figure's
// ratio by ten; a figure below 1 (millisecond or widget) at 1,000 counts as 1, so noise in figures too small to
// matter cannot make up a growth.
std::string summaryLine(const SizeFigures& small, const SizeFigures& middle, const SizeFigures& large);
