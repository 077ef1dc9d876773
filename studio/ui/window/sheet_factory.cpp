/*
 * Maps a SheetKind to a newly allocated sheet that works on the given store and belongs to the
 * given parent. The voice wizard and the export sheet also receive the platform seams; the rest
 * need only the store. No sheet is kept here, so two calls with the same kind give two separate
 * sheets.
 */
#include "ui/window/sheet_factory.h"

#include "ui/kit/placeholder_sheet.h"
#include "ui/sheets/dictionary_sheet.h"
#include "ui/sheets/export_sheet.h"
#include "ui/sheets/language_picker_sheet.h"
#include "ui/sheets/new_project_sheet.h"
#include "ui/sheets/preset_voices_sheet.h"
#include "ui/sheets/queue_sheet.h"
#include "ui/sheets/setup_sheet.h"
#include "ui/sheets/update_sheet.h"
#include "ui/sheets/voice_wizard.h"

Sheet* createSheet(SheetKind kind, StudioStore& store, const ViewPlatform& platform, QWidget* parent) {
    switch (kind) {
        case SheetKind::setup:
            return new SetupSheet(store, parent);
        case SheetKind::voiceWizard:
            return new VoiceWizard(store, platform, 0, parent);
        case SheetKind::queue:
            return new QueueSheet(store, parent);
        case SheetKind::exportAudio:
            return new ExportSheet(store, platform, parent);
        case SheetKind::newProject:
            return new NewProjectSheet(store, parent);
        case SheetKind::languagePicker:
            return new LanguagePickerSheet(store, parent);
        case SheetKind::dictionary:
            return new DictionarySheet(store, parent);
        case SheetKind::presets:
            return new PresetVoicesSheet(store, parent);
        case SheetKind::update:
            return new UpdateSheet(store, parent);
    }
    // A kind without a case above ends here and gets a placeholder made for that kind, so a new
    // SheetKind can be presented before it has a view.
    return placeholderSheet(kind, store, parent);
}
