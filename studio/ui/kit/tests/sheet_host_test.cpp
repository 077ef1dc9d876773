/*
 * Checks how SheetHost turns the store's visibility flags into modal sheets, one at a time. A test
 * raises a flag, waits for the host to build a TestSheet through the factory, then dismisses it or
 * lowers the flag. The link runs both ways: dismissing a sheet writes false to its flag, and
 * writing false closes the sheet. Opening and deletion happen in the event loop, so the tests wait
 * for them.
 */
#include "ui/kit/sheet_host.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <vector>

#include "store/studio_store.h"
#include "ui_fixture.h"

namespace {

class TestSheet : public Sheet {
public:
    explicit TestSheet(QWidget* parent) : Sheet(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(field);
        layout->addWidget(first);
        layout->addWidget(second);
        connect(first, &QPushButton::clicked, this, [this] { ++firstClicks; });
    }

    bool isBusy = false;
    int firstClicks = 0;
    QLineEdit* field = new QLineEdit;
    QPushButton* first = new QPushButton(QStringLiteral("First"));
    QPushButton* second = new QPushButton(QStringLiteral("Second"));

protected:
    // Lets a test switch the busy state at any moment, as a sheet with running work would.
    bool busy() const override { return isBusy; }
};

class SheetHostTest : public UiFixture {
protected:
    SheetHostTest() : store(makeStore()) {
        // Lowered before the host exists, so that a setup sheet cannot take the place of the one a
        // test asks for.
        store->setSetupVisible(false);
        window.resize(800, 600);
        window.show();
        host = new SheetHost(*store, window, [this](SheetKind kind, StudioStore&, QWidget* parent) {
            auto* sheet = new TestSheet(parent);
            // Each call adds an entry that stays after its sheet is gone, so the list tells how
            // many sheets were built and in which order. The QPointer turns null when the sheet is
            // deleted.
            built.push_back({kind, sheet});
            return sheet;
        });
    }

    TestSheet* shown() const { return static_cast<TestSheet*>(host->current()); }
    bool opened(SheetKind kind) { return waitUntil([&] { return host->currentKind() == kind; }); }

    // Declared before the window and so destroyed after it, which keeps the store alive while the
    // window takes down its child sheets.
    std::unique_ptr<StudioStore> store;
    QWidget window;
    SheetHost* host = nullptr;
    std::vector<std::pair<SheetKind, QPointer<TestSheet>>> built;
};

TEST_F(SheetHostTest, AFlagOpensANewModalSheetThatWritesFalseWhenDismissed) {
    store->setQueueVisible(true);
    ASSERT_TRUE(opened(SheetKind::queue));
    QPointer<TestSheet> first = shown();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), &window);
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    // Qt makes push buttons in a dialog auto-default, and Return in a field would then click one
    // of them. The host has to switch this off for every button.
    EXPECT_FALSE(first->first->autoDefault());
    EXPECT_FALSE(first->second->autoDefault());

    // Return in a text field clicks no button of its own accord.
    first->field->setFocus();
    QTest::keyClick(first->field, Qt::Key_Return);
    EXPECT_EQ(first->firstClicks, 0);

    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_FALSE(store->queueVisible());
    // The flag falls at once, but the sheet is deleted later, so a pointer to it must not be kept
    // across the event loop.
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));
    EXPECT_EQ(host->current(), nullptr);

    store->setQueueVisible(true);
    ASSERT_TRUE(opened(SheetKind::queue));
    // A second opening builds a new sheet and does not show the old one again, so no input carries
    // over.
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(shown(), built[1].second);
}

TEST_F(SheetHostTest, AFlagWrittenFalseElsewhereClosesAndDeletesTheSheetEvenWhileBusy) {
    store->setExportVisible(true);
    ASSERT_TRUE(opened(SheetKind::exportAudio));
    QPointer<TestSheet> sheet = shown();
    sheet->isBusy = true;

    // Escape, close() and reject() are the three ways out, and a busy sheet refuses each. The flag
    // has to stay true as well, or store and screen would disagree.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    sheet->reject();
    runEventLoop(20);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(store->exportVisible());

    // The flag outranks the busy state: whoever writes false closes the sheet even in the middle
    // of its work.
    store->setExportVisible(false);
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
    EXPECT_EQ(host->current(), nullptr);
    EXPECT_FALSE(store->exportVisible());
}

TEST_F(SheetHostTest, OneSheetAtATimeInTableOrder) {
    // Raised in the reverse of the expected order and before the event loop runs, so the choice
    // must come from the table and not from which flag was first.
    store->setUpdateVisible(true);
    store->setExportVisible(true);
    store->setSetupVisible(true);
    ASSERT_TRUE(opened(SheetKind::setup));
    EXPECT_EQ(built.size(), 1u);

    // A sheet on screen stays while a flag before it turns true.
    shown()->reject();
    ASSERT_TRUE(opened(SheetKind::exportAudio));
    store->setVoiceWizardVisible(true);
    // Gives the host time to make a wrong switch before the check that nothing changed.
    runEventLoop(20);
    EXPECT_EQ(host->currentKind(), SheetKind::exportAudio);

    shown()->reject();
    // The wizard's flag was raised last but comes before update, which has been waiting since the
    // start.
    ASSERT_TRUE(opened(SheetKind::voiceWizard));
    shown()->reject();
    ASSERT_TRUE(opened(SheetKind::update));
    shown()->reject();
    ASSERT_TRUE(waitUntil([&] { return host->current() == nullptr; }));

    std::vector<SheetKind> kinds;
    for (const auto& [kind, sheet] : built) kinds.push_back(kind);
    EXPECT_EQ(kinds, (std::vector{SheetKind::setup, SheetKind::exportAudio, SheetKind::voiceWizard, SheetKind::update}));
}

}  // namespace
