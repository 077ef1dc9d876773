// One language of the picker's list: flag, name with the "Top 5" badge, English name and code, and the mark of the
// language in use. The whole row is one button.
#pragma once

#include <QAbstractButton>

#include "l10n/language.h"

class LanguageRow : public QAbstractButton {
    Q_OBJECT

public:
    LanguageRow(const L10n::Language& language, bool current, QWidget* parent = nullptr);

    const QString& code() const { return code_; }
    bool isCurrent() const { return current_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString code_;
    bool current_;
    bool hovered_ = false;
};
