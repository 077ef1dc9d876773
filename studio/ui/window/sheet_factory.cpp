#include "ui/window/sheet_factory.h"

#include "ui/kit/placeholder_sheet.h"
#include "ui/sheets/export_sheet.h"
#include "ui/sheets/new_project_sheet.h"
#include "ui/sheets/queue_sheet.h"
#include "ui/sheets/setup_sheet.h"

Sheet* createSheet(SheetKind kind, StudioStore& store, const ViewPlatform& platform, QWidget* parent) {
    switch (kind) {
        case SheetKind::setup: return new SetupSheet(store, parent);
        case SheetKind::voiceWizard: break;
        case SheetKind::queue: return new QueueSheet(store, parent);
        case SheetKind::exportAudio: return new ExportSheet(store, platform, parent);
        case SheetKind::newProject: return new NewProjectSheet(store, parent);
        case SheetKind::languagePicker:
        case SheetKind::dictionary:
        case SheetKind::presets:
        case SheetKind::update:
            break;
    }
    return placeholderSheet(kind, store, parent);
}
