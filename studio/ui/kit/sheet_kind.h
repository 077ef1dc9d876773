// The sheets of the studio window, each shown while its flag in the store is true, in the order the window
// presents them when several flags are set.
#pragma once

#include <QString>
#include <array>

class StudioStore;

enum class SheetKind { setup, voiceWizard, queue, exportAudio, newProject, languagePicker, dictionary, presets, update };

namespace SheetKinds {

inline constexpr std::array<SheetKind, 9> order = {
    SheetKind::setup,          SheetKind::voiceWizard, SheetKind::queue,   SheetKind::exportAudio, SheetKind::newProject,
    SheetKind::languagePicker, SheetKind::dictionary,  SheetKind::presets, SheetKind::update};

bool isVisible(const StudioStore& store, SheetKind kind);
void setVisible(StudioStore& store, SheetKind kind, bool visible);
// The store's signal for the kind's flag.
using FlagSignal = void (StudioStore::*)();
FlagSignal flagSignal(SheetKind kind);
// A short English name, for placeholders and accessibility.
QString name(SheetKind kind);

}  // namespace SheetKinds
