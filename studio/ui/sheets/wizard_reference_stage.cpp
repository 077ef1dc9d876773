/*
 * Shows the reference step as a pure view of two sources: the WizardReference passed to refresh
 * and the live state of the recorder. The constructor builds the widgets and wires the clicks to
 * signals; the script, headline and file name stay empty until the first refresh. A click changes
 * no reference data here: it emits a signal, and the owner updates its state and calls refresh
 * again. The recorder is not observed, so refresh must also be called when recording starts or
 * stops and as its seconds advance.
 */
#include "ui/sheets/wizard_reference_stage.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "audio/voice_recorder.h"
#include "l10n/language.h"
#include "model/calibration_scripts.h"
#include "store/studio_store.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/menu_picker.h"
#include "ui/kit/prominent_button.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/sideways_scroll_area.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/transparent_base.h"
#include "ui/kit/verbatim_text.h"
#include "ui/sheets/calibration_chip.h"
#include "ui/sheets/duration_badge.h"
#include "ui/sheets/sheet_parts.h"

namespace {

// The languages with a one-click chip, in display order. A code that is missing here can still be
// chosen from the menu if allLanguages() holds it.
const QStringList kChipCodes = {"my", "en", "th", "ja", "zh", "es", "fr", "de", "ko", "vi"};

// Keeps the order of allLanguages() with no entry skipped, because the menu's index is later used
// to look up the language in that same list.
QStringList languageTitles() {
    QStringList titles;
    for (const L10n::Language& language : L10n::allLanguages()) titles << language.flag + u' ' + language.name;
    return titles;
}

// Turns a code into its menu position, the reverse of the lookup in calibrationCard. An unknown
// code gives -1, which no item has.
int languageIndex(const QString& code) {
    const QList<L10n::Language>& languages = L10n::allLanguages();
    for (qsizetype i = 0; i < languages.size(); ++i) {
        if (languages[i].code == code) return int(i);
    }
    return -1;
}

}  // namespace

// Both the store and the recorder are held by reference and must outlive the stage.
WizardReferenceStage::WizardReferenceStage(StudioStore& store, const VoiceRecorder& recorder, QWidget* parent)
    : QWidget(parent),
      store_(store),
      recorder_(recorder),
      languageMenu_(new MenuPicker),
      autoFill_(textButton(store.tr(L10n::Key::autoFillScript))),
      script_(wrappedLabel({}, TextStyle::callout, NamedColor::primary)),
      icon_(new SymbolView(QStringLiteral("mic.circle"), 44, ThemeColor(NamedColor::brand))),
      headline_(styledLabel({}, TextStyle::title3.weighted(QFont::DemiBold))),
      sourceBox_(new QWidget),
      fileName_(elidedLabel({}, TextStyle::callout, NamedColor::secondary, Qt::ElideMiddle)),
      badge_(new DurationBadge),
      record_(new ProminentButton(store.tr(L10n::Key::recordYourVoice), QStringLiteral("mic"))),
      import_(textButton(store.tr(L10n::Key::importAudio))),
      preview_(textButton(QStringLiteral("Preview"))) {
    setObjectName(QStringLiteral("referenceStage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(calibrationCard());
    column->addSpacing(6);
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    headline_->setAlignment(Qt::AlignCenter);
    column->addWidget(headline_);
    column->addWidget(sourceColumn());
    column->addLayout(buttonRow());
    auto* guide = wrappedLabel(store_.tr(L10n::Key::recordingGuide) + u'\n' + store_.tr(L10n::Key::micNotice),
                                   TextStyle::subheadline, NamedColor::secondary);
    guide->setAlignment(Qt::AlignCenter);
    column->addWidget(guide);
}

QWidget* WizardReferenceStage::calibrationCard() {
    auto* card = new CardFrame(CardLook{.radius = 10,
                                        .fill = ThemeColor(NamedColor::brand, 0.04),
                                        .stroke = ThemeColor(NamedColor::brand, 0.15)});
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new SymbolView(QStringLiteral("sparkles"), 16, ThemeColor(NamedColor::brand)));
    // A long translation breaks into lines rather than pushing the menu out of the card.
    header->addWidget(wrappedLabel(store_.tr(L10n::Key::calibrationScriptTitle),
                                       TextStyle::body.weighted(QFont::Bold), NamedColor::primary),
                      1);
    languageMenu_->setObjectName(QStringLiteral("calibrationLanguage"));
    languageMenu_->setAccessibleName(store_.tr(L10n::Key::selectCalibrationLanguage));
    languageMenu_->setItems(languageTitles());
    // A fixed width keeps the header steady whichever language is selected, and leaves the rest to
    // the wrapping title.
    languageMenu_->setFixedWidth(140);
    header->addWidget(languageMenu_);
    autoFill_->setObjectName(QStringLiteral("autoFillScript"));
    autoFill_->setFont(TextStyle::subheadline.font());
    header->addWidget(autoFill_);

    auto* scriptBox = new CardFrame(CardLook{.radius = 6,
                                             .fill = ThemeColor(NamedColor::controlBackground),
                                             .stroke = ThemeColor(NamedColor::brand, 0.35)});
    script_->setObjectName(QStringLiteral("calibrationScript"));
    script_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* scriptLayout = new QVBoxLayout(scriptBox);
    scriptLayout->setContentsMargins(10, 8, 10, 8);
    scriptLayout->addWidget(script_);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    column->addLayout(header);
    column->addWidget(chipRow());
    column->addWidget(scriptBox);
    column->addWidget(wrappedLabel(store_.tr(L10n::Key::calibrationExplanation), TextStyle::subheadline,
                                       NamedColor::secondary));

    // Index 2 in the menu means the third entry of allLanguages(). Filtering or sorting
    // languageTitles() alone would make this emit the wrong code.
    connect(languageMenu_, &MenuPicker::activated, this,
            [this](int index) { emit languageChosen(L10n::allLanguages().at(index).code); });
    connect(autoFill_, &QPushButton::clicked, this, &WizardReferenceStage::autoFillRequested);
    return card;
}

QWidget* WizardReferenceStage::chipRow() {
    auto* strip = new QWidget;
    setTransparentBase(*strip);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const QString& code : kChipCodes) {
        auto* chip = new CalibrationChip(code);
        // Kept so that refresh can update the selection. Building the row a second time would
        // append a second set, so it is called once, through the constructor.
        chips_.push_back(chip);
        row->addWidget(chip);
        // Emits the same signal as the menu, so both routes meet in one handler and refresh then
        // brings the menu, chips and script into line.
        connect(chip, &QAbstractButton::clicked, this, [this, code] { emit languageChosen(code); });
    }
    row->addStretch();
    auto* scroller = new SidewaysScrollArea(strip);
    scroller->setObjectName(QStringLiteral("calibrationChips"));
    // Lets the strip grow to the width of the scroller, where the trailing stretch keeps the chips
    // to the left; when they need more room, the strip keeps its minimum width and scrolls.
    scroller->setWidgetResizable(true);
    return scroller;
}

// Puts the name and the badge in one container, so that hiding it removes both and their spacing
// together.
QWidget* WizardReferenceStage::sourceColumn() {
    auto* column = new QVBoxLayout(sourceBox_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    fileName_->setObjectName(QStringLiteral("referenceFileName"));
    fileName_->setAlignment(Qt::AlignCenter);
    column->addWidget(fileName_);
    column->addWidget(badge_, 0, Qt::AlignHCenter);
    return sourceBox_;
}

QLayout* WizardReferenceStage::buttonRow() {
    record_->setObjectName(QStringLiteral("recordButton"));
    import_->setObjectName(QStringLiteral("importAudio"));
    preview_->setObjectName(QStringLiteral("previewReference"));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch();
    row->addWidget(record_);
    row->addWidget(import_);
    row->addWidget(preview_);
    row->addStretch();
    // The same signal stands for start and stop. The receiver has to tell them apart by the
    // recorder's state.
    connect(record_, &QPushButton::clicked, this, &WizardReferenceStage::recordPressed);
    connect(import_, &QPushButton::clicked, this, &WizardReferenceStage::importPressed);
    connect(preview_, &QPushButton::clicked, this, &WizardReferenceStage::previewPressed);
    return row;
}

// Safe to repeat: every value is set afresh from the reference and the recorder, with nothing
// carried over from the previous call.
void WizardReferenceStage::refresh(const WizardReference& reference) {
    languageMenu_->setSelectedIndex(languageIndex(reference.calibrationLanguage));
    for (CalibrationChip* chip : chips_) chip->setSelected(chip->code() == reference.calibrationLanguage);
    script_->setText(CalibrationScripts::script(reference.calibrationLanguage));

    const bool recording = recorder_.recording();
    icon_->setSymbol(recording ? QStringLiteral("waveform.circle.fill") : QStringLiteral("mic.circle"));
    icon_->setColor(ThemeColor(recording ? NamedColor::red : NamedColor::brand));
    if (recording) {
        // With seconds() at 7 this reads "Recording · 7s / 30s". The 30 is only text here; this
        // stage does not stop the recording.
        headline_->setText(QStringLiteral("Recording · %1s / 30s").arg(recorder_.seconds()));
    } else {
        headline_->setText(store_.tr(reference.source ? L10n::Key::referenceSelected : L10n::Key::recordOrImportRef));
    }
    // Follows the source alone, so an earlier reference stays listed while a new one is recorded.
    // The badge sits inside this box and therefore needs both a source and a duration to be seen.
    sourceBox_->setVisible(reference.source.has_value());
    if (reference.source) fileName_->setText(QFileInfo(*reference.source).fileName());
    badge_->setVisible(reference.duration.has_value());
    if (reference.duration) badge_->setSeconds(*reference.duration);

    const L10n::Key recordText = recording ? L10n::Key::stopRecording : L10n::Key::recordYourVoice;
    record_->setText(Verbatim::actionText(store_.tr(recordText)));
    record_->setIcon(symbolIcon(recording ? QStringLiteral("stop.fill") : QStringLiteral("mic"), NamedColor::white));
    // While recording, import is disabled and preview hidden, which leaves the record button as
    // the way to stop. When idle, import is available and preview appears only with a source.
    import_->setEnabled(!recording);
    preview_->setVisible(reference.source && !recording);
}
