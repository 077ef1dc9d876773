// A heading that wraps without starting a line with a punctuation mark written against the word before it. Qt breaks
// scripts such as Burmese between any two syllables, so a closing "။" could stand alone on the last line; here the
// syllable before such a mark goes down with it. The text is shown verbatim and never changed.
#pragma once

#include <QLabel>

class QTextLayout;

class HeadingLabel : public QLabel {
    Q_OBJECT

public:
    explicit HeadingLabel(const QString& text = {}, QWidget* parent = nullptr);

    // The text of each line when the contents are that wide.
    QStringList lines(int width) const;

    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines of the width, one below the other, and returns their height.
    qreal layOut(QTextLayout& layout, int width) const;
};
