/*
 * Couples a line edit with its clear button: both typing and clearing pass through the edit's
 * textChanged, and one handler there updates the button and passes the text on.
 */
#include "ui/sheets/search_field.h"

#include <QHBoxLayout>
#include <QLineEdit>

#include "ui/kit/font_role.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/transparent_base.h"

SearchField::SearchField(const QString& placeholder, CardLook look, QMargins padding, QWidget* parent)
    : CardFrame(std::move(look), parent),
      field_(new QLineEdit),
      clear_(new SymbolButton(QStringLiteral("xmark.circle.fill"), 14, ThemeColor(NamedColor::secondary))) {
    field_->setPlaceholderText(placeholder);
    field_->setFrame(false);
    field_->setFont(TextStyle::body.font());
    setTransparentBase(*field_);
    clear_->setAccessibleName(QStringLiteral("Clear search"));
    // The field starts empty and no textChanged has come yet, so the button must be hidden by
    // hand.
    clear_->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 14, ThemeColor(NamedColor::secondary)));
    row->addWidget(field_, 1);
    row->addWidget(clear_);

    // Clearing emits textChanged with an empty text, which hides the button and tells the
    // listeners.
    connect(clear_, &QAbstractButton::clicked, field_, &QLineEdit::clear);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
}

QString SearchField::text() const { return field_->text(); }
