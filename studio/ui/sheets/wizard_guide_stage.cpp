/*
 * Assembles a static page from top to bottom: a tinted card, a row of duration bars and a list of
 * tips. The helpers return widgets and layouts that have no parent yet, and the constructor hands
 * each to its column, which makes the widgets children of the stage. Nothing is kept in members
 * and there is no refresh, so the page stays as it was built.
 */
#include "ui/sheets/wizard_guide_stage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/card_frame.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"
#include "ui/sheets/duration_guide_segment.h"

namespace {

// The caller must put the returned card into a layout or give it a parent, since nothing owns it
// before that.
QWidget* qualityCard() {
    auto* card = new CardFrame(CardLook{.radius = 10,
                                        .fill = ThemeColor(NamedColor::brand, 0.08),
                                        .stroke = ThemeColor(NamedColor::brand, 0.2)});
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(styledLabel(QStringLiteral("Quality matters much more than length"),
                                      TextStyle::body.weighted(QFont::DemiBold)));
    texts->addWidget(wrappedLabel(
        QStringLiteral("Fennimar uses modern in-context voice conditioning. The AI copies the timbre, pitch, and cadence "
                       "directly from a single clean clip. Recording hours of audio or multiple files does not combine "
                       "or train a larger model—a single 10–25s clean sample gives the best similarity."),
        TextStyle::callout, NamedColor::secondary));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    // Aligned to the top so that the symbol stays beside the title when the paragraph wraps over
    // several lines; without it the symbol would be centred on the whole text block.
    row->addWidget(new SymbolView(QStringLiteral("sparkles"), 20, ThemeColor(NamedColor::brand)), 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    return card;
}

QLayout* durationGuide() {
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(styledLabel(QStringLiteral("Reference duration guide"),
                                       TextStyle::subheadline.weighted(QFont::DemiBold), NamedColor::secondary));
    auto* bars = new QHBoxLayout;
    bars->setSpacing(6);
    // The equal stretch of 1 shares the spare width evenly between the bars, however many guide()
    // returns. Adding them to the row also settles their ownership once the row joins the stage's
    // column.
    for (DurationGuideSegment* bar : DurationGuideSegment::guide()) bars->addWidget(bar, 1);
    column->addLayout(bars);
    return column;
}

}  // namespace

WizardGuideStage::WizardGuideStage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("guideStage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(qualityCard());
    column->addLayout(durationGuide());
    auto* bullets = new QVBoxLayout;
    bullets->setSpacing(10);
    bullets->addWidget(bullet(QStringLiteral("One speaker in a quiet room"),
                              QStringLiteral("Avoid background fans, air conditioning, echo, or overlapping voices.")));
    bullets->addWidget(bullet(QStringLiteral("Natural delivery & pacing"),
                              QStringLiteral("Speak with the energy and tone you want your final voiceover to have.")));
    bullets->addWidget(bullet(
        QStringLiteral("Optional reference transcript"),
        QStringLiteral("Providing the exact words in the clip enables continuation mode for highest accuracy.")));
    column->addLayout(bullets);
}

// Uses no state of the stage, so it can be called without one. The row's own margins are zero
// because the surrounding column sets the distance between tips; the text column takes the
// stretch, which gives the wrapped detail the full remaining width.
QWidget* WizardGuideStage::bullet(const QString& title, const QString& detail) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 16, ThemeColor(NamedColor::brand)), 0,
                      Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(styledLabel(title, TextStyle::body.weighted(QFont::DemiBold)));
    texts->addWidget(wrappedLabel(detail, TextStyle::callout, NamedColor::secondary));
    layout->addLayout(texts, 1);
    return row;
}
