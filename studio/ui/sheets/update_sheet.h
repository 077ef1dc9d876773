// The update dialog: the running and the new version, the release notes and size, the download's progress or its
// outcome, and the next step. It keeps nothing of its own: it redraws from the update checker and the workspace.
#pragma once

#include "ui/kit/sheet.h"

class AutoUpdateToggle;
class ProminentButton;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class StudioStore;
class SymbolButton;

// The widgets belong to the sheet's widget tree. The accessors lend them out, so the pointers are
// good only as long as the sheet lives.
class UpdateSheet : public Sheet {
    Q_OBJECT

public:
    // The store is kept by reference and must outlive the sheet. The texts are already filled in
    // when the constructor returns.
    UpdateSheet(StudioStore& store, QWidget* parent);

    // Clears the store's visibility flag and does nothing else to the sheet.
    void reject() override;

    SymbolButton* closeButton() const { return close_; }
    QLabel* currentVersion() const { return currentVersion_; }
    QLabel* newVersion() const { return newVersion_; }
    QLabel* size() const { return size_; }
    QPlainTextEdit* notes() const { return notes_; }
    // Exists in every status. Whether a download is running shows in its visibility, not in the
    // pointer.
    QWidget* downloadPanel() const { return downloadPanel_; }
    QLabel* percent() const { return percent_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* amount() const { return amount_; }
    QLabel* speed() const { return speed_; }
    QWidget* readyPanel() const { return readyPanel_; }
    QWidget* errorPanel() const { return errorPanel_; }
    QLabel* errorText() const { return errorText_; }
    AutoUpdateToggle* toggle() const { return toggle_; }
    QPushButton* remindButton() const { return remind_; }
    ProminentButton* downloadButton() const { return download_; }
    QPushButton* archiveButton() const { return archive_; }
    ProminentButton* installButton() const { return install_; }

private:
    QWidget* header();
    QWidget* versionRow();
    QWidget* notesBlock();
    QWidget* downloadBlock();
    QWidget* readyBlock();
    QWidget* errorBlock();
    QWidget* footer();
    // Also cancels a running download, which closing does not.
    void remindLater();
    void refresh();

    StudioStore& store_;
    SymbolButton* close_;
    QLabel* currentVersion_;
    QLabel* newVersion_;
    QLabel* size_;
    QPlainTextEdit* notes_;
    // This and the next four are assigned in downloadBlock(), not in the constructor's initialiser
    // list.
    QWidget* downloadPanel_;
    QLabel* percent_;
    QProgressBar* progressBar_;
    QLabel* amount_;
    QLabel* speed_;
    // Set by readyBlock(), and the two after it by errorBlock(); refresh() uses them without a
    // null check.
    QWidget* readyPanel_;
    QWidget* errorPanel_;
    QLabel* errorText_;
    AutoUpdateToggle* toggle_;
    QPushButton* remind_;
    ProminentButton* download_;
    QPushButton* archive_;
    ProminentButton* install_;
};
