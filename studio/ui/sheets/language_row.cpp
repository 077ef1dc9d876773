/*
 * Builds a list row from labels laid over a button that paints only its own background. The
 * constructor fixes the labels from the language and the current mark; later only hover and the
 * pressed state change, and they show in nothing but paintEvent(). The children let the mouse
 * through, so hover, press and click all reach the row itself.
 */
#include "ui/sheets/language_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/kit/capsule_badge.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"

namespace {

// Returns the same widget, so that the call can stand inside addWidget().
QWidget* passive(QWidget* widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    return widget;
}

}  // namespace

LanguageRow::LanguageRow(const L10n::Language& language, bool current, QWidget* parent)
    : QAbstractButton(parent), code_(language.code), current_(current) {
    setAccessibleName(language.name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);

    QLabel* flag = styledLabel(language.flag, systemFont(20));
    flag->setFixedWidth(32);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    nameLine->addWidget(passive(styledLabel(language.name, TextStyle::body.weighted(QFont::Medium))));
    if (language.isTop5) {
        auto* badge = new CapsuleBadge(BadgeLook{.font = systemFont(9, QFont::Bold),
                                                 .padding = {6, 1, 6, 1},
                                                 .fill = ThemeColor(NamedColor::brand, 0.12),
                                                 .text = ThemeColor(NamedColor::brand)});
        badge->setText(QStringLiteral("Top 5"));
        nameLine->addWidget(passive(badge));
    }
    nameLine->addStretch();
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addLayout(nameLine);
    texts->addWidget(passive(
        styledLabel(language.englishName + QStringLiteral(" · ") + language.code, TextStyle::caption2,
                   NamedColor::secondary)));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(10);
    row->addWidget(passive(flag));
    row->addLayout(texts, 1);
    if (current_) {
        row->addWidget(passive(new SymbolView(QStringLiteral("checkmark.circle.fill"), 16,
                                              ThemeColor(NamedColor::brand))));
    }
}

// Needs the layout that the constructor installs on the row.
QSize LanguageRow::sizeHint() const { return layout()->sizeHint(); }

void LanguageRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The current language is tested first, so its row keeps the brand tint even under the
    // pointer.
    if (current_) {
        painter.setBrush(ThemeColor(NamedColor::brand, 0.08).resolve(*this));
    } else if (hovered_ || isDown()) {
        painter.setBrush(ThemeColor(NamedColor::secondary, 0.08).resolve(*this));
    } else {
        return;
    }
    // The inset keeps the rounded fill off the row's edges: a row of 300 by 40 gets a rectangle of
    // 296 by 38.
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 6, 6);
}

// The flag is read only while painting, so each change has to ask for a repaint.
void LanguageRow::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void LanguageRow::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}
