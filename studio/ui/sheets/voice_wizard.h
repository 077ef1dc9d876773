// The voice-cloning wizard: a guide to a good reference, recording or importing it, and the profile's name,
// transcript and consent, saved as a cloned voice that the selected project then uses. The recorder and the preview
// player are the wizard's own; whichever way the wizard goes, both stop and every recorded file stays.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "ui/kit/sheet.h"
#include "ui/kit/view_platform.h"

class AudioPlayer;
class ErrorLine;
class FittingScrollArea;
class QLabel;
class QPushButton;
class QWidget;
class StudioStore;
class VoiceRecorder;
class WizardDetailsStage;
class WizardGuideStage;
class WizardReferenceStage;

class VoiceWizard : public Sheet {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 620;

    // stage: 0 the guide, 1 the reference, any other value the details. Renders standalone as well.
    VoiceWizard(StudioStore& store, const ViewPlatform& platform, int stage = 0, QWidget* parent = nullptr);
    ~VoiceWizard() override;

    int stage() const { return stage_; }
    const std::optional<QString>& source() const { return source_; }
    const std::optional<double>& sourceDuration() const { return sourceDuration_; }
    const QString& calibrationLanguage() const { return calibrationLanguage_; }
    const std::optional<QString>& error() const { return error_; }
    VoiceRecorder& recorder() const { return *recorder_; }
    AudioPlayer& preview() const { return *preview_; }

    WizardReferenceStage* referenceStage() const { return reference_; }
    WizardDetailsStage* detailsStage() const { return details_; }
    ErrorLine* errorLine() const { return errorLine_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* continueButton() const { return continue_; }
    QPushButton* saveButton() const { return save_; }
    FittingScrollArea* stages() const { return stages_; }

    // Stops the recording and the preview and clears the wizard's flag.
    void dismiss();

protected:
    bool busy() const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLayout* stepIndicator();
    QWidget* footer();
    QWidget* stageArea();
    void fitToWindow();

    void goForward();
    void goBack();
    void save();
    void saved(bool success);
    void recordOrStop();
    void adoptRecording();
    void chooseAudio();
    void adoptFile(const QString& path);
    void playPreview();
    void chooseLanguage(const QString& code);
    void setError(std::optional<QString> error);
    void stopAudio();
    void refresh();

    StudioStore& store_;
    ViewPlatform platform_;
    std::unique_ptr<VoiceRecorder> recorder_;
    std::unique_ptr<AudioPlayer> preview_;
    int stage_;
    std::optional<QString> source_;
    std::optional<double> sourceDuration_;
    std::optional<QString> error_;
    QString calibrationLanguage_;

    QList<QLabel*> steps_;
    WizardGuideStage* guide_;
    WizardReferenceStage* reference_;
    WizardDetailsStage* details_;
    FittingScrollArea* stages_;
    ErrorLine* errorLine_;
    QWidget* footer_;
    QLabel* offline_;
    QPushButton* back_;
    QWidget* preparing_;
    QPushButton* continue_;
    QPushButton* save_;
};
