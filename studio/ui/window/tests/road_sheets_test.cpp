#include <gtest/gtest.h>

#include "ui/kit/sheet_host.h"
#include "ui/sheets/export_sheet.h"
#include "ui/sheets/new_project_sheet.h"
#include "ui/sheets/queue_sheet.h"
#include "ui/sheets/setup_sheet.h"
#include "window_fixture.h"

namespace {

class RoadSheetsTest : public WindowFixture {};

TEST_F(RoadSheetsTest, EachFlagPresentsItsOwnSheetAtItsWidth) {
    open();
    struct Case {
        void (StudioStore::*setFlag)(bool);
        const QMetaObject* type;
        int width;
    };
    for (const Case& c : {Case{&StudioStore::setSetupVisible, &SetupSheet::staticMetaObject, 570},
                          Case{&StudioStore::setNewProjectVisible, &NewProjectSheet::staticMetaObject, 450},
                          Case{&StudioStore::setQueueVisible, &QueueSheet::staticMetaObject, 680},
                          Case{&StudioStore::setExportVisible, &ExportSheet::staticMetaObject, 560}}) {
        SCOPED_TRACE(c.type->className());
        (store.get()->*c.setFlag)(true);
        settle();
        Sheet* sheet = root().sheets().current();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->metaObject(), c.type);
        EXPECT_EQ(sheet->width(), c.width);
        (store.get()->*c.setFlag)(false);
        settle();
    }
}

}  // namespace
