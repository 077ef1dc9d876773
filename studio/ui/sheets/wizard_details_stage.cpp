/*
 * Builds the details form and reads it back. The constructor creates the fields, and the three row
 * builders place them in one column, whose layouts make them children of the stage. showReference
 * and setTranscript put state in, while name, transcript and permission read the widgets at the
 * moment of the call, so there is no second copy to keep in step.
 */
#include "ui/sheets/wizard_details_stage.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <QVBoxLayout>

#include "store/studio_store.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/transparent_base.h"
#include "ui/kit/verbatim_text.h"
#include "ui/sheets/duration_badge.h"

namespace {

// Serves as both the first text and the placeholder. Once the user clears the field it shows as a
// hint, but name() then returns an empty string, not this text.
const QString kDefaultName = QStringLiteral("My narration voice");

}  // namespace

WizardDetailsStage::WizardDetailsStage(StudioStore& store, const QString& transcript, QWidget* parent)
    : QWidget(parent),
      referenceName_(elidedLabel({}, TextStyle::body.weighted(QFont::Medium), NamedColor::primary, Qt::ElideMiddle)),
      badge_(new DurationBadge),
      name_(new QLineEdit(kDefaultName)),
      transcript_(new QPlainTextEdit(transcript)),
      transcriptBox_(new CardFrame(CardLook{.radius = 6,
                                            .fill = ThemeColor(NamedColor::controlBackground),
                                            .stroke = ThemeColor(NamedColor::secondary, 0.2)})),
      permission_(new QCheckBox(Verbatim::actionText(store.tr(L10n::Key::permissionCheckbox)))) {
    setObjectName(QStringLiteral("detailsStage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addLayout(summaryRow());
    column->addLayout(nameRow(store));
    column->addLayout(transcriptBlock(store));
    permission_->setObjectName(QStringLiteral("permission"));
    column->addWidget(permission_);
    column->addWidget(wrappedLabel(store.tr(L10n::Key::privateStorageNotice), TextStyle::subheadline,
                                       NamedColor::tertiary));
    // Typing in the transcript has no connection here and does not emit inputsChanged, so its text
    // has to be read when it is needed.
    connect(name_, &QLineEdit::textChanged, this, &WizardDetailsStage::inputsChanged);
    connect(permission_, &QCheckBox::toggled, this, &WizardDetailsStage::inputsChanged);
}

QLayout* WizardDetailsStage::summaryRow() {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("waveform"), 16, ThemeColor(NamedColor::brand)));
    referenceName_->setObjectName(QStringLiteral("referenceName"));
    row->addWidget(referenceName_, 1);
    row->addWidget(badge_);
    return row;
}

QLayout* WizardDetailsStage::nameRow(StudioStore& store) {
    name_->setObjectName(QStringLiteral("profileName"));
    name_->setPlaceholderText(kDefaultName);
    name_->setAccessibleName(store.tr(L10n::Key::profileName));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(styledLabel(store.tr(L10n::Key::profileName), TextStyle::body));
    row->addWidget(name_, 1);
    return row;
}

QLayout* WizardDetailsStage::transcriptBlock(StudioStore& store) {
    auto* heading = new QHBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(styledLabel(store.tr(L10n::Key::exactTranscript), TextStyle::body.weighted(QFont::DemiBold)));
    QLabel* hint = styledLabel(store.tr(L10n::Key::transcriptHint), TextStyle::callout, NamedColor::brand);
    // Ignored keeps the label's own width out of the layout's sums, so a long translation cannot
    // widen the form; the hint gets the width that the heading leaves.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    heading->addWidget(hint, 1);

    auto* box = transcriptBox_;
    transcript_->setObjectName(QStringLiteral("transcript"));
    transcript_->setAccessibleName(store.tr(L10n::Key::exactTranscript));
    transcript_->setFrameShape(QFrame::NoFrame);
    transcript_->setTabChangesFocus(true);
    setTransparentBase(*transcript_);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(4, 2, 4, 2);
    boxLayout->addWidget(transcript_);
    // Must come after boxLayout is created: fitTranscriptBox reads the margins through the box's
    // layout, which is null until then.
    fitTranscriptBox();

    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    block->addLayout(heading);
    block->addWidget(box);
    block->addWidget(wrappedLabel(store.tr(L10n::Key::transcriptExplanation), TextStyle::subheadline,
                                      NamedColor::secondary));
    return block;
}

// The badge depends on a duration being present, not on its value, so 0 seconds still shows. A
// path such as "/takes/voice 3.wav" appears as "voice 3.wav".
void WizardDetailsStage::showReference(const std::optional<QString>& source, std::optional<double> duration) {
    referenceName_->setText(source ? QFileInfo(*source).fileName() : QStringLiteral("Reference audio"));
    badge_->setVisible(duration.has_value());
    if (duration) badge_->setSeconds(*duration);
}

QString WizardDetailsStage::name() const { return name_->text(); }

QString WizardDetailsStage::transcript() const { return transcript_->toPlainText(); }

// Measures again because the new text may use a script with taller lines. Typing does not refit
// the box.
void WizardDetailsStage::setTranscript(const QString& transcript) {
    transcript_->setPlainText(transcript);
    fitTranscriptBox();
}

// About 70 points high, but in whole lines of the text it holds: a script drawn in a taller fallback font, such as
// Burmese, must not show half a line.
void WizardDetailsStage::fitTranscriptBox() {
    // Lays out the first paragraph only to learn its real line height, fallback fonts included;
    // the font's own line spacing below is the floor, which also covers an empty text.
    QTextLayout layout(transcript_->toPlainText().section(u'\n', 0, 0), transcript_->font());
    layout.beginLayout();
    const QTextLine first = layout.createLine();
    layout.endLayout();
    const qreal line = std::max<qreal>(first.isValid() ? first.height() : 0, transcript_->fontMetrics().lineSpacing());
    const QMargins margins = transcriptBox_->layout()->contentsMargins();
    const int chrome = margins.top() + margins.bottom() + int(2 * transcript_->document()->documentMargin());
    // With margins of 2 + 2 and a document margin of 4, chrome is 12. A line of 17 gives 58 / 17 =
    // 3.4, so 3 lines and a height of 63. A line of 40 gives 1.45, rounded to 1 and raised to 2,
    // so the height is 92: two whole lines win over the 70-point aim.
    const int lines = std::max(2, int(std::lround((70 - chrome) / line)));
    transcriptBox_->setFixedHeight(int(std::ceil(lines * line)) + chrome);
}

bool WizardDetailsStage::permission() const { return permission_->isChecked(); }
