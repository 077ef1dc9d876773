// The search row of the list sheets and the history page: a magnifying glass, a plain text field and a clear
// button shown while the field holds any text, spaces included.
#pragma once

#include <QMargins>
#include <QString>

#include "ui/kit/card_frame.h"

class QLineEdit;
class SymbolButton;

class SearchField : public CardFrame {
    Q_OBJECT

public:
    SearchField(const QString& placeholder, CardLook look, QMargins padding = {10, 6, 8, 6}, QWidget* parent = nullptr);

    QString text() const;
    QLineEdit* field() const { return field_; }
    SymbolButton* clearButton() const { return clear_; }

signals:
    void textChanged(const QString& text);

private:
    QLineEdit* field_;
    SymbolButton* clear_;
};
