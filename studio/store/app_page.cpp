/*
 * Maps each page to a fixed text and a symbol name through switches, and finds a page from its
 * text by searching the same mapping.
 */
#include "store/app_page.h"

namespace AppPageInfo {

QString rawValue(AppPage p) {
    switch (p) {
        case AppPage::studio: return QStringLiteral("Studio");
        case AppPage::projects: return QStringLiteral("Projects");
        case AppPage::history: return QStringLiteral("History");
        case AppPage::voices: return QStringLiteral("My Voices");
        case AppPage::exports: return QStringLiteral("Exports");
        case AppPage::settings: return QStringLiteral("Settings");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

std::optional<AppPage> fromRawValue(const QString& raw) {
    // Reusing rawValue keeps both directions in step, provided each page is in allCases and has
    // its own text: "My Voices" finds voices, "voices" finds nothing.
    for (AppPage p : allCases) {
        if (rawValue(p) == raw) return p;
    }
    return std::nullopt;
}

QString symbol(AppPage p) {
    switch (p) {
        case AppPage::studio: return QStringLiteral("slider.horizontal.3");
        case AppPage::projects: return QStringLiteral("folder");
        case AppPage::history: return QStringLiteral("clock.arrow.circlepath");
        case AppPage::voices: return QStringLiteral("waveform");
        case AppPage::exports: return QStringLiteral("square.and.arrow.up");
        case AppPage::settings: return QStringLiteral("gearshape");
    }
    return {};
}

}  // namespace AppPageInfo
