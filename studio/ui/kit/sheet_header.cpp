/*
 * Lays out two stacked labels beside a close button whose click runs the owner's callback, and
 * keeps the labels so that their texts can change later without a rebuild.
 */
#include "ui/kit/sheet_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/font_role.h"
#include "ui/kit/foreground.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/verbatim_text.h"

SheetHeader::SheetHeader(const QString& title, const QString& subtitle, std::function<void()> close,
                         QWidget* parent)
    : QWidget(parent), title_(Verbatim::label(title)), subtitle_(Verbatim::label(subtitle)) {
    title_->setFont(TextStyle::title.weighted(QFont::DemiBold).font());
    subtitle_->setFont(TextStyle::callout.font());
    subtitle_->setWordWrap(true);
    setForeground(*subtitle_, NamedColor::secondary);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);

    auto* closeButton = new SymbolButton(QStringLiteral("xmark"), 14, NamedColor::secondary);
    closeButton->setAccessibleName(QStringLiteral("Close dialog"));
    // The callback moves into the connection and is called without a check, so it must not be
    // empty: calling an empty std::function throws.
    connect(closeButton, &QAbstractButton::clicked, this, [close = std::move(close)] { close(); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the texts all the spare width, which holds the button at the trailing
    // edge.
    row->addLayout(texts, 1);
    row->addWidget(closeButton, 0, Qt::AlignTop);
}

void SheetHeader::setTexts(const QString& title, const QString& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
}
