#include "ui/sheets/dictionary_rule_row.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/capsule_badge.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/switch_button.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/symbol_view.h"

namespace {

constexpr qreal kDisabledOpacity = 0.6;

CapsuleBadge* badge(const QString& text) {
    auto* badge = new CapsuleBadge(BadgeLook{.font = systemFont(9, QFont::Medium),
                                             .padding = {5, 1, 5, 1},
                                             .fill = ThemeColor(NamedColor::secondary, 0.15),
                                             .text = ThemeColor(NamedColor::secondary)});
    badge->setText(text);
    badge->setObjectName(QStringLiteral("badge"));
    return badge;
}

}  // namespace

DictionaryRuleRow::DictionaryRuleRow(const PronunciationRule& rule, std::function<void()> toggle,
                                     std::function<void()> remove, QWidget* parent)
    : QFrame(parent),
      rule_(rule),
      switch_(new SwitchButton),
      remove_(new SymbolButton(QStringLiteral("trash"), 13, ThemeColor(NamedColor::secondary))) {
    switch_->setChecked(rule_.isEnabled);
    switch_->setAccessibleName(rule_.word);
    remove_->setAccessibleName(QStringLiteral("Remove ") + rule_.word);

    QLabel* word = styledLabel(rule_.word, TextStyle::body.weighted(QFont::Medium));
    word->setMinimumWidth(100);
    auto* replacement = new ElidedLabel(rule_.replacement);
    replacement->setFont(TextStyle::body.font());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 8, 6);
    row->setSpacing(10);
    row->addWidget(switch_);
    row->addWidget(word);
    row->addWidget(new SymbolView(QStringLiteral("arrow.right"), 10, ThemeColor(NamedColor::secondary)));
    row->addWidget(replacement, 1);
    if (rule_.matchWholeWord) row->addWidget(badge(QStringLiteral("Word")));
    if (rule_.caseSensitive) row->addWidget(badge(QStringLiteral("Aa")));
    row->addWidget(remove_);

    if (!rule_.isEnabled) {
        auto* faint = new QGraphicsOpacityEffect(this);
        faint->setOpacity(kDisabledOpacity);
        setGraphicsEffect(faint);
    }
    // The store flips the flag; the switch never sets a value of its own.
    connect(switch_, &QAbstractButton::clicked, this, [toggle = std::move(toggle)] { toggle(); });
    connect(remove_, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });
}

QStringList DictionaryRuleRow::badges() const {
    QStringList texts;
    for (const CapsuleBadge* badge : findChildren<CapsuleBadge*>(QStringLiteral("badge"))) texts.append(badge->text());
    return texts;
}

qreal DictionaryRuleRow::opacity() const {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(graphicsEffect());
    return effect ? effect->opacity() : 1;
}

void DictionaryRuleRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    const ThemeColor fill = rule_.isEnabled ? ThemeColor(NamedColor::controlBackground)
                                            : ThemeColor(NamedColor::secondary, 0.04);
    painter.fillPath(shape, fill.resolve(*this));
}
