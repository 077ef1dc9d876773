// A plain-text editor that keeps its text within a limit of user-perceived characters by the rule of
// CharacterLimit. Text reaches the document from typing, input methods and pasted or dropped data, each caught here
// before it is inserted; text set by the program is never cut.
#pragma once

#include <QPlainTextEdit>

class LimitedTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit LimitedTextEdit(qsizetype limit, QWidget* parent = nullptr);

    qsizetype characterLimit() const { return limit_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The part of text that fits in place of the selection.
    QString fitting(const QString& text) const;

    qsizetype limit_;
};
