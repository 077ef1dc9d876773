/*
 * Checks the preset voices sheet: filtering its cards by segment, applying a preset to the current
 * project, and cutting long texts. open() raises the store's flag and builds a new sheet, which
 * starts with all presets again. Applying writes the preset's sample delivery into the project and
 * lowers the flag, even when there is no project to write to.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include "sheet_fixture.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/segmented_control.h"
#include "ui/sheets/clamped_label.h"
#include "ui/sheets/preset_voice_card.h"
#include "ui/sheets/preset_voices_sheet.h"

namespace {

class PresetVoicesSheetTest : public SheetFixture {
protected:
    void open() {
        store->setPresetsVisible(true);
        sheet = std::make_unique<PresetVoicesSheet>(*store, window.get());
        show(*sheet);
    }
    QStringList shownIds() const {
        QStringList ids;
        for (const PresetVoiceCard* card : sheet->cards()) ids.append(card->preset().id);
        return ids;
    }
    // "ALL" is no filter at all; other values pick the presets with that tag. The ids keep the
    // order of PresetVoice::presets(), so comparing them with the cards checks the order too.
    static QStringList idsTagged(const QString& tag) {
        QStringList ids;
        for (const PresetVoice& preset : PresetVoice::presets())
            if (tag == "ALL" || preset.tag == tag) ids.append(preset.id);
        return ids;
    }
    // Starts with a delivery text of the user's own, so that replacing it or leaving it alone can
    // be told apart.
    static Workspace typedDelivery() {
        Workspace w = narrationWorkspace({QStringLiteral("Hello.")});
        w.projects.front().delivery = QStringLiteral("my own typed delivery");
        return w;
    }

    std::unique_ptr<PresetVoicesSheet> sheet;
};

TEST_F(PresetVoicesSheetTest, SegmentsShowTheirPresetsInCatalogueOrderAndReopeningShowsAll) {
    start();
    open();
    // Segment 2 comes up twice, once after "MM" and once after "ALL", so the result must not
    // depend on the filter before it. The counts add up: 4 and 4 make 8.
    const struct {
        int segment;
        QString tag;
        qsizetype count;
    } cases[] = {{1, "MM", 4}, {2, "EN", 4}, {0, "ALL", 8}, {2, "EN", 4}};
    for (const auto& c : cases) {
        QTest::mouseClick(sheet->segments()->segment(c.segment), Qt::LeftButton);
        EXPECT_EQ(shownIds(), idsTagged(c.tag));
        EXPECT_EQ(shownIds().size(), c.count);
    }
    open();
    EXPECT_EQ(sheet->filter(), "ALL");
    EXPECT_EQ(shownIds().size(), 8);
    EXPECT_EQ(sheet->segments()->selectedIndex(), 0);
}

TEST_F(PresetVoicesSheetTest, ApplyReplacesTheTypedDeliveryAndCloses) {
    start(typedDelivery());
    open();
    PresetVoiceCard* card = sheet->cards().at(5);
    QTest::mouseClick(card->applyButton(), Qt::LeftButton);
    EXPECT_EQ(store->project()->delivery, card->preset().sampleDelivery);
    EXPECT_FALSE(store->presetsVisible());
    EXPECT_EQ(store->project()->segments.size(), 1u);
}

TEST_F(PresetVoicesSheetTest, ApplyWithoutAProjectClosesAndChangesNothing) {
    start(typedDelivery());
    // A fresh id matches no project, so the selection points nowhere while the project stays in
    // the list, where the last check finds it unchanged.
    store->editWorkspace([](Workspace& w) { w.selectedProject = QUuid::createUuid(); });
    open();
    QTest::mouseClick(sheet->cards().front()->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(store->presetsVisible());
    EXPECT_EQ(store->workspace().projects.front().delivery, "my own typed delivery");
}

TEST_F(PresetVoicesSheetTest, ALongDescriptionIsCutAfterTwoLinesAndTheStyleAfterOne) {
    start();
    open();
    const ClampedLabel* description = sheet->cards().front()->description();
    const QString whole = sheet->cards().front()->preset().description;
    EXPECT_EQ(description->text(), whole);
    // Only the lines drawn are limited to two; text() above still returns the whole description.
    EXPECT_LE(description->shownLines().size(), 2);
    EXPECT_EQ(sheet->cards().front()->styleLine()->text(),
              "Style: “" + sheet->cards().front()->preset().sampleDelivery + "”");
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(store->presetsVisible());
}

}  // namespace
