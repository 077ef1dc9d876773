#include "ui/kit/limited_line_edit.h"

#include <QValidator>

#include "ui/kit/character_limit.h"

// The line edit hands every change to its validator before it takes it, with no way around; a fixed-up text is
// taken in place of the change.
class LimitedLineEdit::Validator : public QValidator {
public:
    explicit Validator(LimitedLineEdit& edit) : QValidator(&edit), edit_(edit) {}

    State validate(QString& input, int& pos) const override {
        if (edit_.settingText_) return Acceptable;
        const CharacterLimit::Result limited = CharacterLimit::afterEdit(edit_.accepted_, input, edit_.limit_);
        if (limited.text != input) {
            input = limited.text;
            pos = int(limited.cursor);
        }
        return Acceptable;
    }

private:
    LimitedLineEdit& edit_;
};

LimitedLineEdit::LimitedLineEdit(qsizetype limit, QWidget* parent) : QLineEdit(parent), limit_(limit) {
    setValidator(new Validator(*this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { accepted_ = text; });
}

void LimitedLineEdit::setText(const QString& text) {
    settingText_ = true;
    QLineEdit::setText(text);
    settingText_ = false;
}
