// The pages of the main window, in sidebar order. Not persisted.
#pragma once

#include <QString>
#include <array>
#include <optional>

enum class AppPage { studio, projects, history, voices, exports, settings };

namespace AppPageInfo {

inline constexpr std::array<AppPage, 6> allCases = {AppPage::studio,  AppPage::projects, AppPage::history,
                                                    AppPage::voices,  AppPage::exports,  AppPage::settings};

QString rawValue(AppPage p);
inline QString id(AppPage p) { return rawValue(p); }
// Exact, case-sensitive match of a raw value.
std::optional<AppPage> fromRawValue(const QString& raw);
QString symbol(AppPage p);  // symbol image name

}  // namespace AppPageInfo
