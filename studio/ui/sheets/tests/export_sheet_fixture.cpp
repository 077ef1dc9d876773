#include "export_sheet_fixture.h"

#include <QMenu>
#include <QRadioButton>

#include "ui/kit/menu_picker.h"

Workspace ExportSheetFixture::project(std::initializer_list<size_t> withTakes) const {
    Workspace workspace =
        narration({QStringLiteral("Hello there."), QStringLiteral("A second line."), QStringLiteral("And goodbye.")});
    for (size_t segment : withTakes) giveTake(workspace, segment);
    return workspace;
}

void ExportSheetFixture::chooseRange(const char* range) const {
    // On the indicator: the button takes the row's width, its text only part of it.
    QRadioButton* option = find<QRadioButton>(QString::fromLatin1(range));
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
}

void ExportSheetFixture::chooseFormat(int index) const {
    find<MenuPicker>(QStringLiteral("format"))->itemMenu()->actions().at(index)->trigger();
}

void ExportSheetFixture::exportWith(const char* buttonName, std::optional<QString> answer) {
    const size_t asked = views.filePanels->requests.size();
    views.filePanels->answers.push_back(std::move(answer));
    QTest::mouseClick(button(buttonName), Qt::LeftButton);
    // A check that failed opened no panel: its answer is not left for the next one.
    if (views.filePanels->requests.size() == asked) views.filePanels->answers.pop_back();
    settle();
}

bool ExportSheetFixture::waitForResult() const {
    return waitUntil([&] { return !current() || (button("export")->isEnabled() && button("exportBundle")->isEnabled()); },
                     30000) &&
           current();
}
