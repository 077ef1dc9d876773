/*
 * Turns a length in seconds into a grade and shows it. DurationGrade::of picks text, symbol,
 * colour and weight together, and DurationBadge::setSeconds spreads them over the symbol, the
 * label and the capsule that paintEvent fills. Until setSeconds has been called, the badge has no
 * symbol and the secondary colour.
 */
#include "ui/sheets/duration_badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/font_role.h"
#include "ui/kit/foreground.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"

// The branches run upwards, so each sees only values the earlier ones let through. The lower
// bounds belong to the better grade: 3 is usable, 10 is optimal, and 30 is still optimal. As the
// shown value is rounded, 9.96 reads "10.0s" but is graded usable.
DurationGrade DurationGrade::of(double seconds) {
    const QString value = QString::asprintf("%.1f", seconds);
    if (seconds < 3) {
        return {value + QStringLiteral("s · Too short (< 3s)"), QStringLiteral("exclamationmark.circle.fill"),
                NamedColor::red, QFont::Medium};
    }
    if (seconds < 10) {
        return {value + QStringLiteral("s · Usable (10–25s gives best quality)"), QStringLiteral("info.circle"),
                NamedColor::orange, QFont::Medium};
    }
    if (seconds <= 30) {
        return {value + QStringLiteral("s · Optimal cloning duration"), QStringLiteral("checkmark.circle.fill"),
                NamedColor::green, QFont::DemiBold};
    }
    // Above 30 s, and a value that is not a number, which no comparison above holds for.
    return {value + QStringLiteral("s · First 30s will be used"), QStringLiteral("scissors"), NamedColor::secondary,
            QFont::Medium};
}

DurationBadge::DurationBadge(QWidget* parent)
    : QWidget(parent), symbol_(new SymbolView(QString(), 11)), text_(Verbatim::label()) {
    setObjectName(QStringLiteral("durationBadge"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    row->addWidget(symbol_);
    row->addWidget(text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DurationBadge::setSeconds(double seconds) {
    const DurationGrade grade = DurationGrade::of(seconds);
    color_ = grade.color;
    symbol_->setSymbol(grade.symbol);
    symbol_->setColor(ThemeColor(grade.color));
    text_->setText(grade.text);
    text_->setFont(TextStyle::subheadline.weighted(grade.weight).font());
    setForeground(*text_, grade.color);
    // The capsule is painted from color_, which no child widget knows about, so the badge has to
    // ask for its own repaint.
    update();
}

QString DurationBadge::text() const { return text_->text(); }

const QString& DurationBadge::symbol() const { return symbol_->symbol(); }

void DurationBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = rect();
    QPainterPath path;
    // A radius of half the height makes both ends half circles at whatever font size sets the
    // height.
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(path, ThemeColor(color_, 0.12).resolve(*this));
}
