// A one-line field that keeps its text within a limit of user-perceived characters by the rule of CharacterLimit,
// for typing, pasting, dropping and input methods alike.
#pragma once

#include <QLineEdit>

class LimitedLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit LimitedLineEdit(qsizetype limit, QWidget* parent = nullptr);

    qsizetype characterLimit() const { return limit_; }
    // Text set by the program is never cut, however long. Set it through this class: QLineEdit::setText would count
    // it as an edit.
    void setText(const QString& text);

private:
    class Validator;

    qsizetype limit_;
    // The text as the last accepted change left it.
    QString accepted_;
    bool settingText_ = false;
};
