// The waveform-video dialog for one export: the frame shape, the record, the render's progress and the error line.
// A render runs in the store; while it runs the sheet cannot be closed. A success closes the sheet and reveals the
// video. The sheet is a child of the main window; a presenter that goes away deletes it, even mid-render: progress
// and result then reach nothing, and the store still records the video or keeps its alert for the window.
#pragma once

#include <QPointer>
#include <functional>

#include "model/audiogram_aspect_ratio.h"
#include "model/export_record.h"
#include "ui/kit/sheet.h"

class ErrorLine;
class ProminentButton;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class SheetHeader;
class Spinner;
class StudioStore;

class AudiogramSheet : public Sheet {
    Q_OBJECT

public:
    // close writes the presenter's flag false; the presenter then deletes the sheet later, never inside the call and
    // never through close(), which would ask for the close again.
    AudiogramSheet(StudioStore& store, ExportRecord record, std::function<void()> close, QWidget* parent);

    void reject() override;

    AudiogramAspectRatio aspectRatio() const { return aspectRatio_; }
    bool isRendering() const { return isRendering_; }

    QButtonGroup* aspectChoices() const { return aspectChoices_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* progressCaption() const { return progressCaption_; }
    ErrorLine* errorLine() const { return errorLine_; }
    QPushButton* closeButton() const { return closeButton_; }
    ProminentButton* generateButton() const { return generateButton_; }

protected:
    bool busy() const override { return isRendering_; }

private:
    QWidget* aspectSection();
    QWidget* recordBox();
    QWidget* progressBlock();
    void renderAudiogram();
    void setRendering(bool rendering);
    void setProgress(double fraction);
    void finished(const std::optional<QString>& video);
    void closeUnlessRendering();

    StudioStore& store_;
    ExportRecord record_;
    std::function<void()> close_;
    AudiogramAspectRatio aspectRatio_ = AudiogramAspectRatioInfo::allCases.front();
    bool isRendering_ = false;

    QButtonGroup* aspectChoices_;
    QWidget* progressBlock_;
    QProgressBar* progressBar_;
    QLabel* progressCaption_;
    ErrorLine* errorLine_;
    QPushButton* closeButton_;
    ProminentButton* generateButton_;
    Spinner* spinner_;
};
