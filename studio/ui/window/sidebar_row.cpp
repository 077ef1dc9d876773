/*
 * Lays out a symbol, a title and a badge inside a button and paints the background by hand from
 * the selected, hovered and pressed states.
 */
#include "ui/window/sidebar_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/kit/capsule_badge.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"

SidebarRow::SidebarRow(const QString& symbol, const QString& title, std::optional<ThemeColor> symbolColor,
                       QWidget* parent)
    : QAbstractButton(parent), title_(Verbatim::label(title)), badge_(new CapsuleBadge) {
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* symbolView = new SymbolView(symbol, 15, symbolColor);
    // The parts let mouse events through, so a press on the symbol, title or badge lands on the
    // button itself.
    for (QWidget* part : std::initializer_list<QWidget*>{symbolView, title_, badge_}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    badge_->hide();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(8);
    row->addWidget(symbolView);
    row->addWidget(title_, 1);
    row->addWidget(badge_);
}

void SidebarRow::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

// A count of 0 still shows a badge reading "0". Without a count the old text stays in the hidden
// badge, which is why countText looks at visibility first.
void SidebarRow::setCount(std::optional<qint64> count) {
    if (count) badge_->setText(QString::number(*count));
    badge_->setVisible(count.has_value());
}

// isVisibleTo asks whether the badge itself is hidden, so the answer holds even while the window
// is not on screen.
QString SidebarRow::countText() const { return badge_->isVisibleTo(this) ? badge_->text() : QString(); }

QSize SidebarRow::sizeHint() const { return layout()->sizeHint(); }

// Selection wins over hover; a row that is neither selected, hovered nor pressed gets no
// background.
void SidebarRow::paintEvent(QPaintEvent*) {
    const bool hovered = underMouse() && !selected_;
    if (!selected_ && !hovered && !isDown()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush((selected_ ? ThemeColor(NamedColor::brand, 0.16) : ThemeColor(NamedColor::quaternaryFill))
                         .resolve(*this));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

// Hover is not stored: paintEvent asks underMouse(), so entering and leaving must request a
// repaint.
void SidebarRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

void SidebarRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}
