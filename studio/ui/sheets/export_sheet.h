// Exports the selected project's audio with its subtitles, as one joined file, one file per ready segment or the
// selected segment alone, in WAV or MP3, or as the creator bundle. The sheet checks what the store would refuse
// before asking for a destination; a failed export moves the store's sentence into the sheet's error line. While an
// export or a bundle started here runs, the sheet is busy: both export buttons wait and it cannot be dismissed.
#pragma once

#include <QFuture>
#include <QString>
#include <memory>

#include "ui/kit/sheet.h"
#include "ui/kit/view_platform.h"

class ErrorLine;
class MenuPicker;
class QButtonGroup;
class QLabel;
class QPushButton;
class Spinner;
class StudioStore;

class ExportSheet final : public Sheet {
    Q_OBJECT

public:
    ExportSheet(StudioStore& store, const ViewPlatform& platform, QWidget* parent);

    // "joined", "separate" or "selected", and "WAV" or "MP3", as the store takes them.
    QString range() const;
    QString format() const;

    void chooseDestination();
    void exportBundle();

protected:
    bool busy() const override;

private:
    QLayout* buildChoices();
    QWidget* buildSubtitlesNote();
    QWidget* buildBundleBox();
    QLayout* buildFooter();
    void refresh();
    // The first failing check's sentence; nothing when every ready segment is there.
    std::optional<QString> refusal() const;
    void askForFile();
    void askForFolder();
    void start(QFuture<bool> result);

    StudioStore& store_;
    std::shared_ptr<FilePanels> panels_;
    QButtonGroup* ranges_;
    MenuPicker* formats_;
    QLabel* caption_;
    QLabel* bundleTitle_;
    QLabel* bundleDescription_;
    QPushButton* bundle_;
    QWidget* stale_;
    ErrorLine* error_;
    Spinner* spinner_;
    QPushButton* export_;
    bool bundling_ = false;
};
