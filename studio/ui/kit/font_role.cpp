#include "ui/kit/font_role.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>

namespace {

bool hasEqualWidthDigits(const QFont& font) {
    static QHash<QString, bool> known;
    const auto found = known.constFind(font.family());
    if (found != known.constEnd()) return *found;
    const QFontMetricsF metrics(font);
    bool equal = true;
    for (char digit = '1'; digit <= '9'; ++digit) {
        equal = equal && metrics.horizontalAdvance(QChar(digit)) == metrics.horizontalAdvance(QChar('0'));
    }
    known.insert(font.family(), equal);
    return equal;
}

}  // namespace

QFont FontRole::font() const {
    QFont f = QGuiApplication::font();
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(weight);
    if (tracking != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    // Qt 6.4 cannot ask a font for its tabular figures; a family without them gives way to the fixed-pitch one.
    if (equalWidthDigits && !hasEqualWidthDigits(f)) {
        f.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    }
    return f;
}
