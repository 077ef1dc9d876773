// The export sheet over projects whose segments may have takes, driven as the user drives it: a range, a format,
// the two export buttons and the scripted panels' answers.
#pragma once

#include <QPushButton>

#include "sheet_host_fixture.h"
#include "ui/sheets/error_line.h"
#include "ui/sheets/export_sheet.h"

class ExportSheetFixture : public SheetHostFixture {
protected:
    // A project of three segments; those listed get takes.
    Workspace project(std::initializer_list<size_t> withTakes) const;

    ExportSheet* presentExport() { return present<ExportSheet>(&StudioStore::setExportVisible); }
    void chooseRange(const char* range) const;
    // 0: WAV, 1: MP3.
    void chooseFormat(int index) const;
    QPushButton* button(const char* name) const { return find<QPushButton>(QString::fromLatin1(name)); }
    ErrorLine* errorLine() const { return current()->findChild<ErrorLine*>(); }
    // Clicks the button; a panel it opens answers with the path, or is cancelled without one.
    void exportWith(const char* buttonName, std::optional<QString> answer);
    // Until the export or bundle the last click started has ended, with the sheet still open.
    bool waitForResult() const;
};
