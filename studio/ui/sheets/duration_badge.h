// The grade of a voice reference's length: the value to a tenth of a second and what it means for cloning, on a
// capsule of the grade's colour.
#pragma once

#include <QString>
#include <QWidget>

#include "ui/kit/theme_color.h"

class QLabel;
class SymbolView;

struct DurationGrade {
    QString text;
    QString symbol;
    NamedColor color;
    QFont::Weight weight;

    // Graded on the unrounded value, so 2.96 s is too short although it reads "3.0s".
    static DurationGrade of(double seconds);
};

class DurationBadge : public QWidget {
    Q_OBJECT

public:
    explicit DurationBadge(QWidget* parent = nullptr);

    void setSeconds(double seconds);
    QString text() const;
    const QString& symbol() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolView* symbol_;
    QLabel* text_;
    NamedColor color_ = NamedColor::secondary;
};
