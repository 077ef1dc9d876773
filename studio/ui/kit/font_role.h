// The studio's one table of fonts. Sizes are in points of the layout, drawn as that many pixels, so that text keeps
// its place in the points the views are laid out in; the family is the application's.
#pragma once

#include <QFont>

struct FontRole {
    qreal size = 13;
    QFont::Weight weight = QFont::Normal;
    // Extra space after every letter, in points.
    qreal tracking = 0;
    // Digits of one width, so counts and percentages do not jitter as they change.
    bool equalWidthDigits = false;

    constexpr FontRole weighted(QFont::Weight w) const { return {size, w, tracking, equalWidthDigits}; }
    constexpr FontRole tracked(qreal points) const { return {size, weight, points, equalWidthDigits}; }
    constexpr FontRole withEqualWidthDigits() const { return {size, weight, tracking, true}; }

    QFont font() const;
};

// "The system font of size N" with a weight.
constexpr FontRole systemFont(qreal size, QFont::Weight weight = QFont::Normal) { return {size, weight}; }

// The text styles.
namespace TextStyle {

inline constexpr FontRole largeTitle{26};
inline constexpr FontRole title{22};
inline constexpr FontRole title2{17};
inline constexpr FontRole title3{15};
inline constexpr FontRole headline{13, QFont::Bold};
inline constexpr FontRole body{13};
inline constexpr FontRole callout{12};
inline constexpr FontRole subheadline{11};
inline constexpr FontRole footnote{10};
inline constexpr FontRole caption{10};
inline constexpr FontRole caption2{10};

}  // namespace TextStyle
