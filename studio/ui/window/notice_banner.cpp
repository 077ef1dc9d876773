#include "ui/window/notice_banner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "store/studio_store.h"
#include "ui/kit/font_role.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/theme_color.h"
#include "ui/kit/verbatim_text.h"

NoticeBanner::NoticeBanner(StudioStore& store, QWidget* parent)
    : QWidget(parent), store_(store), icon_(new QLabel), text_(Verbatim::label()), dismiss_(new QToolButton) {
    setObjectName(QStringLiteral("noticeBanner"));
    text_->setObjectName(QStringLiteral("noticeText"));
    text_->setWordWrap(true);
    text_->setFont(TextStyle::caption.font());
    dismiss_->setObjectName(QStringLiteral("dismissNotice"));
    dismiss_->setAccessibleName(QStringLiteral("Dismiss notice"));
    dismiss_->setAutoRaise(true);
    dismiss_->setFocusPolicy(Qt::TabFocus);
    connect(dismiss_, &QToolButton::clicked, this, [this] { store_.setNotice(std::nullopt); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->addWidget(icon_);
    row->addWidget(text_, 1);
    row->addWidget(dismiss_);
    tint();
    refresh();
}

void NoticeBanner::refresh() {
    const std::optional<QString>& notice = store_.notice();
    if (notice && text_->text() != *notice) text_->setText(*notice);
    setVisible(notice.has_value());
}

void NoticeBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ThemeColor(NamedColor::brand, 0.08).resolve(*this));
}

void NoticeBanner::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) tint();
    QWidget::changeEvent(event);
}

void NoticeBanner::tint() {
    const QColor primary = ThemeColor(NamedColor::primary).resolve(*this);
    icon_->setPixmap(symbolPixmap(QStringLiteral("info.circle"), 14, primary, devicePixelRatioF()));
    dismiss_->setIcon(symbolIcon(QStringLiteral("xmark"), primary));
}
