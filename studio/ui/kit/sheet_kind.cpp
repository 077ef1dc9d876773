/*
 * Ties a sheet's kind to its flag in the store through one switch, which yields getter, setter,
 * change signal and name together. The public functions look up that row and use one part of it. A
 * new kind therefore needs a case here as well as a place in the order array.
 */
#include "ui/kit/sheet_kind.h"

#include "store/studio_store.h"

namespace {

// Holds pointers to members, not to a store, so a row serves whichever store the caller passes.
// The name is a string literal and needs no owner.
struct Flag {
    bool (StudioStore::*get)() const;
    void (StudioStore::*set)(bool);
    SheetKinds::FlagSignal changed;
    const char* name;
};

// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// kind without a row.
Flag flag(SheetKind kind) {
    switch (kind) {
        case SheetKind::setup:
            return {&StudioStore::setupVisible, &StudioStore::setSetupVisible, &StudioStore::setupVisibleChanged,
                    "Welcome"};
        case SheetKind::voiceWizard:
            return {&StudioStore::voiceWizardVisible, &StudioStore::setVoiceWizardVisible,
                    &StudioStore::voiceWizardVisibleChanged, "Voice cloning"};
        case SheetKind::queue:
            return {&StudioStore::queueVisible, &StudioStore::setQueueVisible, &StudioStore::queueVisibleChanged,
                    "Generation queue"};
        case SheetKind::exportAudio:
            return {&StudioStore::exportVisible, &StudioStore::setExportVisible, &StudioStore::exportVisibleChanged,
                    "Export"};
        case SheetKind::newProject:
            return {&StudioStore::newProjectVisible, &StudioStore::setNewProjectVisible,
                    &StudioStore::newProjectVisibleChanged, "New project"};
        case SheetKind::languagePicker:
            return {&StudioStore::languagePickerVisible, &StudioStore::setLanguagePickerVisible,
                    &StudioStore::languagePickerVisibleChanged, "Language"};
        case SheetKind::dictionary:
            return {&StudioStore::dictionaryVisible, &StudioStore::setDictionaryVisible,
                    &StudioStore::dictionaryVisibleChanged, "Pronunciation dictionary"};
        case SheetKind::presets:
            return {&StudioStore::presetsVisible, &StudioStore::setPresetsVisible, &StudioStore::presetsVisibleChanged,
                    "Preset voices"};
        case SheetKind::update:
            return {&StudioStore::updateVisible, &StudioStore::setUpdateVisible, &StudioStore::updateVisibleChanged,
                    "Update"};
    }
    // Reached only by a value that is no enumerator. The row is then all null and callers use it
    // unchecked, so kind must be a listed one.
    return {};
}

}  // namespace

namespace SheetKinds {

// The outer parentheses are needed because a call binds tighter than .* does. For the queue kind
// this runs store.queueVisible().
bool isVisible(const StudioStore& store, SheetKind kind) { return (store.*flag(kind).get)(); }

void setVisible(StudioStore& store, SheetKind kind, bool visible) { (store.*flag(kind).set)(visible); }

FlagSignal flagSignal(SheetKind kind) { return flag(kind).changed; }

QString name(SheetKind kind) { return QString::fromUtf8(flag(kind).name); }

}  // namespace SheetKinds
