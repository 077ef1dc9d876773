/*
 * Lays the dialog out once in the constructor, then switches it between two states, idle and
 * rendering, through setRendering. A click on the generate button runs renderAudiogram, which
 * gives the store two callbacks: one passes progress to setProgress, the other ends the run in
 * finished. isRendering_ guards both ends: a second start is ignored, and a request to close has
 * no effect until the render is over. A failure leaves the sheet open and idle, ready for another
 * try.
 */
#include "ui/sheets/audiogram_sheet.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "store/studio_store.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/divider.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/font_role.h"
#include "ui/kit/sheet_header.h"
#include "ui/kit/spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"
#include "ui/kit/whole_number.h"
#include "ui/sheets/error_line.h"
#include "ui/kit/prominent_button.h"
#include "ui/sheets/sheet_parts.h"

namespace {

constexpr int kWidth = 520;
// Tenths of a percent, so that the bar also moves between two whole percents of the caption.
constexpr int kBarSteps = 1000;

L10n::Key labelKey(AudiogramAspectRatio ratio) {
    switch (ratio) {
        case AudiogramAspectRatio::landscape16x9: return L10n::Key::landscape16x9;
        case AudiogramAspectRatio::portrait9x16: return L10n::Key::portrait9x16;
        case AudiogramAspectRatio::square1x1: return L10n::Key::square1x1;
    }
    return L10n::Key::landscape16x9;
}

}  // namespace

// The three progress members are not in this list: they hold no valid pointer until
// progressBlock() runs below, so setRendering and setProgress must not be called before it.
AudiogramSheet::AudiogramSheet(StudioStore& store, ExportRecord record, std::function<void()> close, QWidget* parent)
    : Sheet(parent),
      store_(store),
      record_(std::move(record)),
      close_(std::move(close)),
      aspectChoices_(new QButtonGroup(this)),
      errorLine_(new ErrorLine),
      closeButton_(new QPushButton(Verbatim::actionText(store.tr(L10n::Key::close)))),
      generateButton_(new ProminentButton(store.tr(L10n::Key::generateAudiogram), QStringLiteral("sparkles.tv"))),
      spinner_(new Spinner) {
    setWindowTitle(store_.tr(L10n::Key::audiogramVideo));
    QVBoxLayout* column = sheetColumn(*this, kWidth);
    // The header's own close goes through the same guard as the close button, since setRendering
    // disables that button but leaves the header alone.
    column->addWidget(new SheetHeader(store_.tr(L10n::Key::audiogramVideo), store_.tr(L10n::Key::audiogramPrompt),
                                      [this] { closeUnlessRendering(); }));
    column->addWidget(aspectSection());
    column->addWidget(recordBox());
    column->addWidget(progressBlock());
    column->addWidget(errorLine_);
    column->addWidget(new Divider(Qt::Horizontal));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeButton_);
    buttons->addWidget(generateButton_);
    buttons->addWidget(spinner_);
    spinner_->hide();
    column->addLayout(buttons);
    connect(closeButton_, &QPushButton::clicked, this, &AudiogramSheet::closeUnlessRendering);
    connect(generateButton_, &QPushButton::clicked, this, &AudiogramSheet::renderAudiogram);
}

QWidget* AudiogramSheet::aspectSection() {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QString heading = store_.tr(L10n::Key::aspectRatio);
    column->addWidget(styledLabel(heading, TextStyle::body.weighted(QFont::DemiBold)));
    section->setAccessibleName(heading);
    for (AudiogramAspectRatio ratio : AudiogramAspectRatioInfo::allCases) {
        auto* option = new QRadioButton(Verbatim::actionText(store_.tr(labelKey(ratio))));
        option->setIcon(symbolIcon(AudiogramAspectRatioInfo::icon(ratio), QPalette::WindowText));
        option->setIconSize({16, 16});
        option->setChecked(ratio == aspectRatio_);
        // The enumerator serves as the button's id and is cast back in the handler below.
        // idClicked follows clicks, not setChecked, so the initial choice does not pass through
        // it.
        aspectChoices_->addButton(option, int(ratio));
        column->addWidget(option);
    }
    connect(aspectChoices_, &QButtonGroup::idClicked, this,
            [this](int id) { aspectRatio_ = AudiogramAspectRatio(id); });
    return section;
}

QWidget* AudiogramSheet::recordBox() {
    CardLook look;
    look.radius = 10;
    auto* box = new CardFrame(look);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new SymbolView(QStringLiteral("film.fill"), 22, ThemeColor(NamedColor::brand)));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ElidedLabel(record_.name);
    name->setObjectName(QStringLiteral("recordName"));
    name->setFont(TextStyle::headline.font());
    texts->addWidget(name);
    texts->addWidget(styledLabel(QStringLiteral("H.264 · 30 FPS · AAC 48kHz · Animated Spectrum & Captions"),
                            TextStyle::caption, NamedColor::secondary));
    row->addLayout(texts, 1);
    return box;
}

QWidget* AudiogramSheet::progressBlock() {
    progressBlock_ = new QWidget;
    auto* column = new QVBoxLayout(progressBlock_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    progressBar_ = new QProgressBar;
    progressBar_->setRange(0, kBarSteps);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(6);
    progressCaption_ = styledLabel({}, TextStyle::caption2, NamedColor::secondary);
    column->addWidget(progressBar_);
    column->addWidget(progressCaption_);
    progressBlock_->hide();
    return progressBlock_;
}

// Does not call the base: a dismissal is ignored during a render and otherwise left to the
// presenter through close_.
void AudiogramSheet::reject() { closeUnlessRendering(); }

void AudiogramSheet::closeUnlessRendering() {
    if (!isRendering_) close_();
}

void AudiogramSheet::renderAudiogram() {
    if (isRendering_) return;
    setRendering(true);
    // A try after a failure must not start with the old error, nor, on the next line, with the old
    // bar position.
    errorLine_->setError(std::nullopt);
    setProgress(0);
    // The sheet may go while the store renders: progress and result must then reach nothing.
    store_
        .generateAudiogram(record_.id, aspectRatio_,
                           [sheet = QPointer(this)](double fraction) {
                               // The pointer turns null when the sheet is deleted. The flag drops
                               // a late report that comes after finished has hidden the bar.
                               if (sheet && sheet->isRendering_) sheet->setProgress(fraction);
                           })
        .then(this, [this](const std::optional<QString>& video) { finished(video); });
}

void AudiogramSheet::finished(const std::optional<QString>& video) {
    // Goes first on both paths, so that busy() already answers false when close_ runs and the
    // generate button is back when an error shows.
    setRendering(false);
    if (!video) {
        errorLine_->takeFailure(store_);
            return;
    }
    // Closing may end the sheet: nothing of it is used after.
    const std::shared_ptr<DesktopServices> services = store_.platform().services;
    // Copied, like the shared pointer above, so that neither depends on the sheet or on the
    // caller's value once close_ has run.
    const QString path = *video;
    close_();
    services->reveal(path);
}

// The one writer of isRendering_ after construction, so that the flag and what the sheet shows
// change together. The spinner takes the generate button's place while a render runs.
void AudiogramSheet::setRendering(bool rendering) {
    isRendering_ = rendering;
    progressBlock_->setVisible(rendering);
    closeButton_->setEnabled(!rendering);
    generateButton_->setEnabled(!rendering);
    generateButton_->setVisible(!rendering);
    spinner_->setVisible(rendering);
}

void AudiogramSheet::setProgress(double fraction) {
    // Rounded toward zero, so that 100% does not show before the fraction reaches 1: 0.9996 gives
    // 99% here and 999 of the 1000 steps below.
    progressCaption_->setText(QStringLiteral("Rendering video frames... %1%")
                                  .arg(wholeNumber(fraction * 100, Rounding::towardZero)));
    progressBar_->setValue(int(wholeNumber(fraction * kBarSteps, Rounding::towardZero)));
}
