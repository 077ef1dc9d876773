/*
 * Takes a new voice from the guide through a reference recording to a named profile handed to the
 * store. The three stages are built together, and stage_ decides which one shows. Recording and
 * importing both end in source_ and its measured length, which the stages display and save()
 * passes on. Handlers change these fields and then call refresh(), which derives texts, visibility
 * and enabled buttons from them. Audio is stopped whenever the sheet goes away.
 */
#include "ui/sheets/voice_wizard.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "audio/audio_files.h"
#include "audio/audio_player.h"
#include "audio/voice_recorder.h"
#include "model/calibration_scripts.h"
#include "model/text_util.h"
#include "store/studio_store.h"
#include "ui/kit/divider.h"
#include "ui/kit/fitting_scroll_area.h"
#include "ui/kit/foreground.h"
#include "ui/kit/prominent_button.h"
#include "ui/kit/sheet_header.h"
#include "ui/kit/spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/verbatim_text.h"
#include "ui/sheets/error_line.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/sheets/wizard_details_stage.h"
#include "ui/sheets/wizard_guide_stage.h"
#include "ui/sheets/wizard_reference_stage.h"

namespace {

// Kept free above and below a sheet within its window, and the least of a stage shown however small the window.
constexpr int kWindowMargin = 40;
constexpr int kLeastStageHeight = 200;

// The measured length of a reference; a file that cannot be measured has none.
std::optional<double> measured(const QString& path) {
    try {
        return AudioFiles::inspect(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Some members depend on others: reference_ takes the recorder, and details_ takes the script of
// calibrationLanguage_. Members are initialised in the order the class declares them, not in the
// order of this list, so the declarations must keep recorder_ and calibrationLanguage_ ahead.
VoiceWizard::VoiceWizard(StudioStore& store, const ViewPlatform& platform, int stage, QWidget* parent)
    : Sheet(parent),
      store_(store),
      platform_(platform),
      recorder_(store.makeRecorder(this)),
      preview_(store.makePlayer(this)),
      stage_(stage),
      calibrationLanguage_(store.workspace().effectiveLanguage()),
      guide_(new WizardGuideStage),
      reference_(new WizardReferenceStage(store, *recorder_)),
      details_(new WizardDetailsStage(store, CalibrationScripts::script(calibrationLanguage_))),
      stages_(nullptr),
      errorLine_(new ErrorLine),
      footer_(new QWidget),
      offline_(styledLabel(QStringLiteral("100% offline & private"), TextStyle::callout, NamedColor::secondary)),
      back_(textButton(store.tr(L10n::Key::backBtn))),
      preparing_(new QWidget),
      continue_(new ProminentButton(store.tr(L10n::Key::continueBtn))),
      save_(new ProminentButton(store.tr(L10n::Key::saveAndUseVoice))) {
    setObjectName(QStringLiteral("voiceWizard"));
    setWindowTitle(store.tr(L10n::Key::addVoiceProfile));
    setAccessibleName(store.tr(L10n::Key::addVoiceProfile));
    QVBoxLayout* column = sheetColumn(*this, sheetWidth);
    column->addWidget(new SheetHeader(store.tr(L10n::Key::addVoiceProfile), store.tr(L10n::Key::voiceWizardSubtitle),
                                      [this] {
                                          // The header's button does nothing during an import.
                                          // During a recording it works, and dismiss() ends the
                                          // recording.
                                          if (!store_.importing()) dismiss();
                                      }));
    column->addLayout(stepIndicator());
    // stages_ is null until this call, and refresh() reaches it through fitToWindow(), so the area
    // must exist before the first refresh.
    column->addWidget(stageArea());
    column->addWidget(errorLine_);
    column->addWidget(new Divider(Qt::Horizontal));
    column->addWidget(footer());

    connect(reference_, &WizardReferenceStage::languageChosen, this, &VoiceWizard::chooseLanguage);
    // Puts back the script of the language chosen last, even if the transcript has been edited
    // since.
    connect(reference_, &WizardReferenceStage::autoFillRequested, this,
            [this] { details_->setTranscript(CalibrationScripts::script(calibrationLanguage_)); });
    connect(reference_, &WizardReferenceStage::recordPressed, this, &VoiceWizard::recordOrStop);
    connect(reference_, &WizardReferenceStage::importPressed, this, &VoiceWizard::chooseAudio);
    connect(reference_, &WizardReferenceStage::previewPressed, this, &VoiceWizard::playPreview);
    connect(details_, &WizardDetailsStage::inputsChanged, this, &VoiceWizard::refresh);
    connect(recorder_.get(), &VoiceRecorder::recordingChanged, this, [this](bool recording) {
        // This is how a recording that ends without a click on the stop button becomes the
        // reference.
        if (!recording) adoptRecording();
        refresh();
    });
    // Refreshing on each change of the seconds keeps the stages up to date while recording.
    connect(recorder_.get(), &VoiceRecorder::secondsChanged, this, &VoiceWizard::refresh);
    connect(recorder_.get(), &VoiceRecorder::errorChanged, this, &VoiceWizard::refresh);
    connect(&store_, &StudioStore::importingChanged, this, &VoiceWizard::refresh);
    refresh();
}

// A wizard deleted with its window was never hidden; its recording ends here, with nothing left to show it.
VoiceWizard::~VoiceWizard() {
    // Stopping the recorder can signal the end of a recording, and the handler would then refresh
    // a sheet that is being torn down. The connections are therefore cut first.
    disconnect(recorder_.get(), nullptr, this, nullptr);
    stopAudio();
}

QLayout* VoiceWizard::stepIndicator() {
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    int number = 1;
    for (const L10n::Key key : {L10n::Key::wizardStep1, L10n::Key::wizardStep2, L10n::Key::wizardStep3}) {
        QLabel* step = Verbatim::label(QString::number(number++) + QStringLiteral(" · ") + store_.tr(key));
        // The labels are stored in stage order, because refresh() compares their index with
        // stage_: the label numbered 1 stands for stage 0.
        steps_ << step;
        row->addWidget(step);
    }
    row->addStretch();
    return row;
}

QWidget* VoiceWizard::footer() {
    back_->setObjectName(QStringLiteral("backButton"));
    continue_->setObjectName(QStringLiteral("continueButton"));
    save_->setObjectName(QStringLiteral("saveButton"));
    // The spinner and its text share one widget, so a single call shows or hides both.
    auto* preparingRow = new QHBoxLayout(preparing_);
    preparingRow->setContentsMargins(0, 0, 0, 0);
    preparingRow->setSpacing(6);
    preparingRow->addWidget(new Spinner(14));
    preparingRow->addWidget(
        styledLabel(QStringLiteral("Preparing reference…"), TextStyle::callout, NamedColor::secondary));
    auto* row = new QHBoxLayout(footer_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // This note and the back button share the left end of the row; refresh() shows the note at
    // stage 0 and the button afterwards.
    row->addWidget(offline_);
    row->addWidget(back_);
    row->addStretch();
    row->addWidget(preparing_);
    row->addWidget(continue_);
    row->addWidget(save_);

    connect(back_, &QPushButton::clicked, this, &VoiceWizard::goBack);
    connect(continue_, &QPushButton::clicked, this, &VoiceWizard::goForward);
    connect(save_, &QPushButton::clicked, this, &VoiceWizard::save);
    return footer_;
}

QWidget* VoiceWizard::stageArea() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // All stages share one column. Hidden ones take no room, so the area is as tall as the stage
    // on show.
    for (QWidget* stage : std::initializer_list<QWidget*>{guide_, reference_, details_}) column->addWidget(stage);
    stages_ = new FittingScrollArea(content);
    stages_->setObjectName(QStringLiteral("stages"));
    return stages_;
}

// A sheet never grows past its window: the stage scrolls instead, and the buttons under it stay in reach.
void VoiceWizard::fitToWindow() {
    // A wizard without a parent has no window to fit and keeps its natural height.
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (!window || !layout()) return;
    const int stagesWidth = width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    // Wrapped texts make the height depend on the width, so both heights are asked for at the
    // present width. Taking the stage area out of the total leaves the header, the steps, the
    // footer, the margins and the spacing.
    const int others = layout()->totalHeightForWidth(width()) - stages_->heightForWidth(stagesWidth);
    // With 260 pixels of other parts, a window 800 high leaves 800 - 40 - 260 = 500 for the stage.
    // A window 400 high would leave 100, which is raised to 200.
    stages_->setHeightLimit(std::max(window->height() - kWindowMargin - others, kLeastStageHeight));
}

void VoiceWizard::showEvent(QShowEvent* event) {
    // Watches the window for resizes. Showing the sheet again does not double the filter, as Qt
    // drops an earlier registration of the same object.
    if (parentWidget()) parentWidget()->window()->installEventFilter(this);
    fitToWindow();
    Sheet::showEvent(event);
}

bool VoiceWizard::eventFilter(QObject* watched, QEvent* event) {
    // Only looks at the resize and leaves the event's handling to the base class.
    if (event->type() == QEvent::Resize && parentWidget() && watched == parentWidget()->window()) fitToWindow();
    return Sheet::eventFilter(watched, event);
}

// A playing preview does not count as busy.
bool VoiceWizard::busy() const { return store_.importing() || recorder_->recording(); }

// Only the sheet going counts: a window minimised hides its sheets too, and a recording must go on meanwhile.
void VoiceWizard::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) stopAudio();
    Sheet::hideEvent(event);
}

void VoiceWizard::dismiss() {
    stopAudio();
    store_.setVoiceWizardVisible(false);
}

// Called on several ways out, which can follow one another: dismiss() stops the audio, and the
// hiding after it does so again. It therefore also runs when nothing is recording or playing.
void VoiceWizard::stopAudio() {
    recorder_->stop();
    preview_->stop();
}

void VoiceWizard::goForward() {
    // Only leaving stage 1 has a condition. No upper bound is checked here, because the button
    // behind this method is hidden from stage 2 on.
    if (stage_ == 1 && !source_) {
        setError(QStringLiteral("Choose or record an audio reference first."));
        return;
    }
    ++stage_;
    setError(std::nullopt);
    preview_->stop();
    refresh();
}

// The recording and the preview go on.
void VoiceWizard::goBack() {
    // The back button is hidden at stage 0, which keeps the number from falling below zero.
    --stage_;
    setError(std::nullopt);
    refresh();
}

void VoiceWizard::save() {
    // The save button's state does not depend on the source, and a wizard constructed at the last
    // stage has none yet.
    if (!source_) return;
    // The name goes as typed: the store trims it for the check and keeps its own limit.
    store_.importVoice(*source_, details_->name(), details_->transcript(), details_->permission())
        .then(this, [this](bool success) { saved(success); });
}

// A failed import leaves the sheet open with its stage, source and inputs, so the user can correct
// them and save again.
void VoiceWizard::saved(bool success) {
    if (success) {
        stopAudio();
        store_.setVoiceWizardVisible(false);
        store_.setPage(AppPage::studio);
        return;
    }
    // The failure is fetched into the error line and then copied into error_, because refresh()
    // sets the line from error_ and would otherwise wipe it out.
    errorLine_->takeFailure(store_);
    setError(errorLine_->error());
}

void VoiceWizard::recordOrStop() {
    if (recorder_->recording()) {
        recorder_->stop();
        // The recorder's signal may already have adopted the recording. Doing it twice is
        // harmless, since it only reads the recorder's path and measures the file again.
        adoptRecording();
        refresh();
        return;
    }
    // A read-only library takes no recording, and the store would refuse the voice made from one anyway.
    if (store_.readOnly()) {
        setError(QStringLiteral("The library is open read-only: recordings and voices cannot be saved."));
        return;
    }
    // The earlier reference stays until the new recording stops.
    recorder_->start(store_.library().url(QStringLiteral("Recordings")));
}

// Neither a stop nor the limit clears the wizard's error.
void VoiceWizard::adoptRecording() {
    // Replaces the earlier reference even when the recorder has no path to give. There is then no
    // source, and stage 1 refuses to continue.
    source_ = recorder_->url();
    sourceDuration_ = source_ ? measured(*source_) : std::nullopt;
}

void VoiceWizard::chooseAudio() {
    FilePanelRequest request;
    request.mode = FilePanelRequest::Mode::openFile;
    request.message = QStringLiteral("Select a clean recording with one speaker. 10–25 seconds is optimal.");
    request.nameFilters = {QStringLiteral("Audio (*.wav *.mp3 *.m4a *.aiff *.aif *.flac *.caf)")};
    // The answer may arrive after the wizard has been deleted; the guarded pointer is null by then
    // and the path is dropped. An answer without a path keeps the earlier reference.
    platform_.filePanels->show(this, request, [wizard = QPointer<VoiceWizard>(this)](std::optional<QString> path) {
        if (wizard && path) wizard->adoptFile(*path);
    });
}

// A running preview keeps playing; the file is only measured here, and checked when the profile is saved.
void VoiceWizard::adoptFile(const QString& path) {
    source_ = path;
    sourceDuration_ = measured(path);
    setError(std::nullopt);
    refresh();
}

void VoiceWizard::playPreview() {
    if (!source_) return;
    // A second press starts the preview over instead of playing on top of the first.
    preview_->stop();
    try {
        preview_->load(*source_, true);
    } catch (const std::exception& failure) {
        // A file that cannot be loaded shows up here as a message. A successful load leaves an
        // earlier error standing.
        setError(QString::fromUtf8(failure.what()));
    }
}

// Replaces whatever was typed into the transcript, without asking.
void VoiceWizard::chooseLanguage(const QString& code) {
    // Kept in the wizard for the reference stage and the auto-fill; the workspace's own language
    // is not touched.
    calibrationLanguage_ = code;
    details_->setTranscript(CalibrationScripts::script(code));
    refresh();
}

// Refreshes by itself, so the fields that refresh() reads should be up to date before the call. An
// empty value clears the wizard's own error.
void VoiceWizard::setError(std::optional<QString> error) {
    error_ = std::move(error);
    refresh();
}

// The single place that maps the state to the widgets. It changes none of the wizard's state, so
// calling it twice in a row does no harm.
void VoiceWizard::refresh() {
    const bool recording = recorder_->recording();
    const bool importing = store_.importing();
    for (qsizetype i = 0; i < steps_.size(); ++i) {
        const bool current = i == stage_;
        steps_[i]->setFont(TextStyle::callout.weighted(current ? QFont::DemiBold : QFont::Normal).font());
        setForeground(*steps_[i], current ? NamedColor::brand : NamedColor::secondary);
    }
    guide_->setVisible(stage_ == 0);
    reference_->setVisible(stage_ == 1);
    // Any number other than 0 and 1 counts as the last stage, so a stage is always on show.
    details_->setVisible(stage_ != 0 && stage_ != 1);
    reference_->refresh({source_, sourceDuration_, calibrationLanguage_});
    details_->showReference(source_, sourceDuration_);
    // The wizard's own error covers the recorder's; once it is cleared, a recorder error still
    // present comes through.
    errorLine_->setError(error_ ? error_ : recorder_->error());

    // Disabling the footer also disables every button in it, whatever their own settings below.
    footer_->setEnabled(!importing);
    offline_->setVisible(stage_ == 0);
    back_->setVisible(stage_ != 0);
    preparing_->setVisible(importing);
    continue_->setVisible(stage_ == 0 || stage_ == 1);
    // A new recording becomes the source only when it stops, so going forward waits for that.
    // Going back stays possible.
    continue_->setEnabled(!recording);
    save_->setVisible(stage_ > 1);
    // Consent and a name are both required. A name of spaces only is empty once trimmed and keeps
    // the button disabled.
    save_->setEnabled(details_->permission() && !TextUtil::trimmed(details_->name()).isEmpty() && !importing);
    // Comes last, because the stage and the error line set above change the heights it measures.
    fitToWindow();
}
