/*
 * Mirrors the store's optional notice as a tinted strip with an icon, a wrapping text and a
 * dismiss button. State flows one way: the button changes the store, and refresh() copies the
 * store's notice into the label and the widget's visibility.
 */
#include "ui/window/notice_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "store/studio_store.h"
#include "ui/kit/font_role.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/theme_color.h"
#include "ui/kit/verbatim_text.h"

NoticeBanner::NoticeBanner(StudioStore& store, QWidget* parent)
    : QWidget(parent), store_(store), text_(Verbatim::label()) {
    setObjectName(QStringLiteral("noticeBanner"));
    text_->setObjectName(QStringLiteral("noticeText"));
    text_->setWordWrap(true);
    text_->setFont(TextStyle::caption.font());
    auto* dismiss = new SymbolButton(QStringLiteral("xmark"), 10);
    dismiss->setObjectName(QStringLiteral("dismissNotice"));
    dismiss->setAccessibleName(QStringLiteral("Dismiss notice"));
    // Does not hide the banner itself; that happens at the first refresh() after the store has let
    // the notice go.
    connect(dismiss, &SymbolButton::clicked, this, [this] { store_.dismissNotice(); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->addWidget(new SymbolView(QStringLiteral("info.circle"), 12));
    row->addWidget(text_, 1);
    row->addWidget(dismiss);
    refresh();
}

void NoticeBanner::refresh() {
    const std::optional<QString>& notice = store_.notice();
    // Text that has not changed is not set again. When there is no notice the old text stays in
    // the label, unseen because the banner is hidden.
    if (notice && text_->text() != *notice) text_->setText(*notice);
    setVisible(notice.has_value());
}

void NoticeBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ThemeColor(NamedColor::brand, 0.08).resolve(*this));
}
