#include "ui/window/sheet_factory.h"

#include "ui/kit/placeholder_sheet.h"
#include "ui/sheets/dictionary_sheet.h"
#include "ui/sheets/language_picker_sheet.h"

Sheet* createSheet(SheetKind kind, StudioStore& store, const ViewPlatform& platform, QWidget* parent) {
    switch (kind) {
        case SheetKind::setup:
        case SheetKind::voiceWizard:
        case SheetKind::queue:
        case SheetKind::exportAudio:
        case SheetKind::newProject:
            break;
        case SheetKind::languagePicker:
            return new LanguagePickerSheet(store, parent);
        case SheetKind::dictionary:
            return new DictionarySheet(store, parent);
        case SheetKind::presets:
        case SheetKind::update:
            break;
    }
    return placeholderSheet(kind, store, parent);
}
