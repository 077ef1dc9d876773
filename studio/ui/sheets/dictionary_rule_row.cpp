/*
 * Shows a single pronunciation rule and passes clicks on its switch and remove button to two
 * callbacks. The constructor builds the widgets empty and setRule fills them, then and at each
 * later change, so there is one path from a rule to what is shown. The row changes no rule itself:
 * a click goes out through a callback, and the new state comes back through setRule.
 */
#include "ui/sheets/dictionary_rule_row.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/capsule_badge.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/switch_button.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/symbol_view.h"

namespace {

// The most a word takes of a row; the replacement has the rest.
constexpr int kWordWidth = 170;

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
      switch_(new SwitchButton),
      word_(elidedLabel({}, TextStyle::body.weighted(QFont::Medium))),
      replacement_(new ElidedLabel),
      wholeWord_(badge(QStringLiteral("Word"))),
      caseSensitive_(badge(QStringLiteral("Aa"))),
      remove_(new SymbolButton(QStringLiteral("trash"), 13, ThemeColor(NamedColor::secondary))) {
    // A long word ends in "…" rather than pushing the replacement out of the row.
    word_->setMinimumWidth(100);
    word_->setMaximumWidth(kWordWidth);
    replacement_->setFont(TextStyle::body.font());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 8, 6);
    row->setSpacing(10);
    row->addWidget(switch_);
    row->addWidget(word_);
    row->addWidget(new SymbolView(QStringLiteral("arrow.right"), 10, ThemeColor(NamedColor::secondary)));
    row->addWidget(replacement_, 1);
    row->addWidget(wholeWord_);
    row->addWidget(caseSensitive_);
    row->addWidget(remove_);
    // Comes after the layout has taken the badges in: setRule may make them visible, and a widget
    // without a parent would then open as a window of its own.
    setRule(rule);

    // The store flips the flag and the row shows it; a read-only store leaves the switch where the rule is.
    connect(switch_, &QAbstractButton::clicked, this, [this, toggle = std::move(toggle)] {
        // The click has already flipped the switch, so it is set back to the rule's state first.
        // For an enabled rule the click unchecks it, this line checks it again, and a later
        // setRule unchecks it if the store took the change. setChecked emits no clicked, so this
        // does not run again.
        switch_->setChecked(rule_.isEnabled);
        toggle();
    });
    connect(remove_, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });
}

// Leaves the callbacks from the constructor as they are. The rule must therefore keep its id, or
// the row would show one rule and act on another.
void DictionaryRuleRow::setRule(const PronunciationRule& rule) {
    rule_ = rule;
    switch_->setChecked(rule_.isEnabled);
    switch_->setAccessibleName(rule_.word);
    remove_->setAccessibleName(QStringLiteral("Remove ") + rule_.word);
    word_->setText(rule_.word);
    replacement_->setText(rule_.replacement);
    wholeWord_->setVisible(rule_.matchWholeWord);
    caseSensitive_->setVisible(rule_.caseSensitive);
    if (rule_.isEnabled) {
        // Qt deletes the installed effect when it is replaced by null. The test below keeps an
        // effect already in place when a disabled rule is set again.
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        auto* faint = new QGraphicsOpacityEffect(this);
        faint->setOpacity(kDisabledOpacity);
        setGraphicsEffect(faint);
    }
    // The background depends on isEnabled and is painted here, not by a child widget.
    update();
}

QStringList DictionaryRuleRow::badges() const {
    QStringList texts;
    for (const CapsuleBadge* badge : {wholeWord_, caseSensitive_}) {
        // isVisibleTo rather than isVisible, so that the answer is right before the row itself is
        // on screen.
        if (badge->isVisibleTo(this)) texts.append(badge->text());
    }
    return texts;
}

qreal DictionaryRuleRow::opacity() const {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(graphicsEffect());
    return effect ? effect->opacity() : 1;
}

// The opacity effect of a disabled row covers this background as well as the widgets, so its fill
// is faded once more.
void DictionaryRuleRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    const ThemeColor fill = rule_.isEnabled ? ThemeColor(NamedColor::controlBackground)
                                            : ThemeColor(NamedColor::secondary, 0.04);
    painter.fillPath(shape, fill.resolve(*this));
}
