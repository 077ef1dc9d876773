/*
 * Lays out one preset as a card, working from its own copy of the data. The constructor creates
 * the description, the style line and the button, and takes the top row from titleRow(). The card
 * does not react to its button; whoever creates the card connects to applyButton().
 */
#include "ui/sheets/preset_voice_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/capsule_badge.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/foreground.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"
#include "ui/sheets/clamped_label.h"
#include "ui/kit/prominent_button.h"

PresetVoiceCard::PresetVoiceCard(const PresetVoice& preset, QWidget* parent)
    : CardFrame(CardLook{.radius = 12, .fill = NamedColor::controlBackground,
                         .stroke = ThemeColor(NamedColor::secondary, 0.15), .strokeWidth = 1},
                parent),
      preset_(preset),
      description_(new ClampedLabel(preset.description, 2)),
      style_(new ElidedLabel(QStringLiteral("Style: “") + preset.sampleDelivery + QStringLiteral("”"))),
      apply_(new ProminentButton(QStringLiteral("Apply Style"), {}, NamedColor::presetBlue)) {
    description_->setFont(TextStyle::caption2.font());
    setForeground(*description_, NamedColor::secondary);
    style_->setFont(systemFont(10).font());
    setForeground(*style_, NamedColor::tertiary);
    apply_->setFont(TextStyle::caption.weighted(QFont::DemiBold).font());
    // The visible text is the same on each card, so the accessible name adds the preset's name to
    // tell the buttons apart.
    apply_->setAccessibleName(QStringLiteral("Apply Style ") + preset.name);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    // The style line takes the spare width and keeps the button at the right edge.
    actions->addWidget(style_, 1);
    actions->addWidget(apply_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    column->addWidget(titleRow());
    column->addWidget(description_);
    // Spare height collects here, so the buttons of two cards stretched to one height stay level
    // at the bottom.
    column->addStretch();
    column->addLayout(actions);
}

// Reads preset_, so it may run only once that member is set. The returned widget has no parent
// until the caller adds it to a layout.
QWidget* PresetVoiceCard::titleRow() {
    // A radius of 18 is half of the fixed side of 36, which makes the frame a circle; change both
    // together.
    auto* circle = new CardFrame(CardLook{.radius = 18, .fill = ThemeColor(NamedColor::presetBlue, 0.1),
                                          .stroke = std::nullopt, .strokeWidth = 1});
    circle->setFixedSize(36, 36);
    auto* centred = new QHBoxLayout(circle);
    centred->setContentsMargins(0, 0, 0, 0);
    // The alignment keeps the symbol at its own size in the middle instead of stretching it over
    // the circle.
    centred->addWidget(new SymbolView(preset_.icon, 17, ThemeColor(NamedColor::presetBlue)), 0, Qt::AlignCenter);

    auto* tag = new CapsuleBadge(BadgeLook{.font = systemFont(9, QFont::Bold),
                                           .padding = {6, 1, 6, 1},
                                           .fill = ThemeColor(NamedColor::secondary, 0.12),
                                           .text = ThemeColor(NamedColor::secondary)});
    tag->setText(preset_.tag);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    nameLine->addWidget(styledLabel(preset_.name, TextStyle::subheadline.weighted(QFont::DemiBold)));
    nameLine->addWidget(tag);
    nameLine->addStretch();
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addLayout(nameLine);
    texts->addWidget(styledLabel(preset_.character, TextStyle::caption2.weighted(QFont::Medium),
                                NamedColor::presetBlue));

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(circle);
    layout->addLayout(texts, 1);
    return row;
}
