/*
 * Condenses the figures measured at several library sizes into a table with one column per size,
 * and into a single summary line of key=value pairs. Both work on SizeFigures: the table looks
 * figures up by name, while the summary takes the largest value of a kind and compares sizes with
 * each other.
 */
#include "figure_table.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int nameWidth = 44;
constexpr int columnWidth = 12;

std::string number(double value, int decimals = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Collects names in order of first appearance across all sizes, so a figure measured at only one
// size still gets a row.
std::vector<std::string> names(const std::vector<SizeFigures>& sizes) {
    std::vector<std::string> names;
    for (const SizeFigures& size : sizes) {
        for (const Figure& figure : size.figures) {
            if (std::find(names.begin(), names.end(), figure.name) == names.end()) names.push_back(figure.name);
        }
    }
    return names;
}

// Returns the largest large-to-middle ratio divided by ten, so 1.00 means tenfold growth: 2 rising
// to 30 gives 1.5. Info figures and those absent from the middle size are left out.
double growth(const SizeFigures& middle, const SizeFigures& large) {
    double largest = 0;
    for (const Figure& figure : large.figures) {
        const Figure* before = middle.find(figure.name);
        if (figure.kind == FigureKind::info || !before) continue;
        // The floor of 1 keeps tiny baselines from dominating: 0.2 rising to 3 counts as 3, not
        // 15.
        largest = std::max(largest, figure.value / std::max(before->value, 1.0));
    }
    return largest / 10;
}

}  // namespace

std::string SizeFigures::label() const { return std::to_string(shape.takes) + "/" + std::to_string(shape.projects); }

// The pointer refers into figures and is valid only while that vector is unchanged; null means the
// size lacks the figure.
const Figure* SizeFigures::find(const std::string& name) const {
    const auto found = std::find_if(figures.begin(), figures.end(), [&](const Figure& f) { return f.name == name; });
    return found == figures.end() ? nullptr : &*found;
}

// Starts from zero, so a kind without figures yields 0.
double SizeFigures::worst(FigureKind kind) const {
    double worst = 0;
    for (const Figure& figure : figures) {
        if (figure.kind == kind) worst = std::max(worst, figure.value);
    }
    return worst;
}

void printTable(const std::vector<SizeFigures>& sizes) {
    std::printf("%-*s", nameWidth, "figure (takes/projects)");
    for (const SizeFigures& size : sizes) std::printf("%*s", columnWidth, size.label().c_str());
    std::printf("\n");
    for (const std::string& name : names(sizes)) {
        std::printf("%-*s", nameWidth, name.c_str());
        for (const SizeFigures& size : sizes) {
            const Figure* figure = size.find(name);
            // A dash marks a figure not measured at this size, distinct from a measured 0.0.
            std::printf("%*s", columnWidth, figure ? number(figure->value).c_str() : "-");
        }
        std::printf("\n");
    }
}

std::string summaryLine(const SizeFigures& small, const SizeFigures& middle, const SizeFigures& large) {
    // Zero here means no usable job time to divide by, and the ratio is printed as a dash.
    // Otherwise 20 at the small size and 25 at the large one give 1.25.
    const double smallWall = small.worst(FigureKind::jobWall);
    const auto untouched = static_cast<long long>(large.worst(FigureKind::untouchedWidgets));
    return "summary worst_action_ms=" + number(large.worst(FigureKind::action)) +
           " worst_switch_ms=" + number(large.worst(FigureKind::pageSwitch)) +
           " untouched_change_widgets=" + std::to_string(untouched) +
           " job_worst_stall_ms=" + number(large.worst(FigureKind::jobStall)) + " job_wall_ratio=" +
           (smallWall > 0 ? number(large.worst(FigureKind::jobWall) / smallWall, 2) : std::string("-")) +
           " growth=" + number(growth(middle, large), 2);
}
