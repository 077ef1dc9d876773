/*
 * Draws a language choice as a capsule button whose colours and font weight follow selected_. The
 * label is looked up once, at construction; setSelected changes only the look, and the owner
 * decides which chip is selected. sizeHint and paintEvent share font(), so that the text is
 * measured in the weight it is drawn in.
 */
#include "ui/sheets/calibration_chip.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "l10n/language.h"
#include "ui/kit/font_role.h"
#include "ui/kit/theme_color.h"

namespace {

constexpr int kPaddingX = 10;
constexpr int kHeight = 24;

QString chipLabel(const QString& code) {
    const QList<L10n::Language>& languages = L10n::allLanguages();
    const auto row = std::find_if(languages.begin(), languages.end(),
                                  [&](const L10n::Language& language) { return language.code == code; });
    return row == languages.end() ? u' ' + code : row->flag + u' ' + row->name;
}

}  // namespace

CalibrationChip::CalibrationChip(const QString& code, QWidget* parent) : QAbstractButton(parent), code_(code) {
    setText(chipLabel(code));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the chip but a click does not focus it, so the outline in paintEvent does not
    // follow a click.
    setFocusPolicy(Qt::TabFocus);
}

void CalibrationChip::setSelected(bool selected) {
    selected_ = selected;
    update();
    // Bold text is usually wider than medium, so the layout has to ask for the size again.
    updateGeometry();
}

// Hides QWidget::font(), which is not virtual: a call through a base pointer gets the widget's own
// font instead.
QFont CalibrationChip::font() const {
    return TextStyle::subheadline.weighted(selected_ ? QFont::Bold : QFont::Medium).font();
}

QSize CalibrationChip::sizeHint() const {
    const QFontMetrics metrics(font());
    // Burmese letters reach further above and below than Latin ones.
    return {metrics.horizontalAdvance(text()) + 2 * kPaddingX, std::max(kHeight, metrics.height() + 6)};
}

void CalibrationChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = rect();
    QPainterPath path;
    // A radius of half the height makes the ends half circles: 12 for a chip 24 high.
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    const ThemeColor fill = selected_ ? ThemeColor(NamedColor::brand, 0.18) : ThemeColor(NamedColor::secondary, 0.1);
    painter.fillPath(path, fill.resolve(*this));
    if (hasFocus()) {
        painter.setPen(QPen(ThemeColor(NamedColor::brand, 0.6).resolve(*this), 1));
        painter.drawPath(path);
    }
    painter.setFont(font());
    painter.setPen(ThemeColor(selected_ ? NamedColor::brand : NamedColor::primary).ink(*this));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
