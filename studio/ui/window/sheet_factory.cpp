#include "ui/window/sheet_factory.h"

#include "ui/kit/placeholder_sheet.h"
#include "ui/sheets/voice_wizard.h"

Sheet* createSheet(SheetKind kind, StudioStore& store, const ViewPlatform& platform, QWidget* parent) {
    switch (kind) {
        case SheetKind::voiceWizard:
            return new VoiceWizard(store, platform, 0, parent);
        case SheetKind::setup:
        case SheetKind::queue:
        case SheetKind::exportAudio:
        case SheetKind::newProject:
        case SheetKind::languagePicker:
        case SheetKind::dictionary:
        case SheetKind::presets:
        case SheetKind::update:
            break;
    }
    return placeholderSheet(kind, store, parent);
}
