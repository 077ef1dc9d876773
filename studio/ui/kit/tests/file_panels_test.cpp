#include "ui/kit/file_panels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>

#include "ui_fixture.h"

namespace {

class FilePanelsTest : public ::testing::Test, protected UiApplication {};

// The host's save panel, answered on the real dialog: the name typed without a suffix, then a cancel.
TEST_F(FilePanelsTest, TheHostPanelAnswersWithTheChosenPathOrNothing) {
    QTemporaryDir folder;
    const auto panels = FilePanels::host();
    const FilePanelRequest request = [&] {
        FilePanelRequest r = audioSaveRequest(QStringLiteral("WAV"), QStringLiteral("Take.wav"));
        r.directory = folder.path();
        return r;
    }();
    QWidget window;
    window.show();
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "save" : "cancel");
        std::optional<std::optional<QString>> answer;
        panels->show(&window, request, [&](std::optional<QString> path) { answer = path; });
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        panel->selectFile(folder.filePath(QStringLiteral("Narration")));
        QDialog& dialog = *panel;  // where accept() is public; the file dialog's own checks the name
        accept ? dialog.accept() : dialog.reject();
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, accept ? std::optional(folder.filePath(QStringLiteral("Narration.wav"))) : std::nullopt);
    }
}

}  // namespace
