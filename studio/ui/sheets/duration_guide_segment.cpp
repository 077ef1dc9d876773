/*
 * Builds the bars of the duration guide as cards with two centred lines. The active flag sets the
 * look: a stronger fill, an outline and coloured text, against a faint fill and secondary text.
 * The ranges and the highlight in guide() are fixed and follow no measured length.
 */
#include "ui/sheets/duration_guide_segment.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/styled_text.h"

namespace {

// Multiplies rather than replaces the opacity, so a colour that is already translucent stays
// weaker: the red bar's 0.8 at a fill of 0.08 gives 0.064.
ThemeColor faded(ThemeColor color, qreal opacity) {
    color.opacity *= opacity;
    return color;
}

}  // namespace

DurationGuideSegment::DurationGuideSegment(const QString& range, const QString& label, ThemeColor color, bool active,
                                           QWidget* parent)
    : CardFrame(CardLook{.radius = 8,
                         .fill = faded(color, active ? 0.2 : 0.08),
                         .stroke = active ? std::optional(color) : std::nullopt,
                         .strokeWidth = 1.5},
                parent) {
    const ThemeColor text = active ? color : ThemeColor(NamedColor::secondary);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    for (QLabel* line : {styledLabel(range, TextStyle::subheadline.weighted(QFont::DemiBold), text),
                         styledLabel(label, TextStyle::caption2, text)}) {
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
    }
    // With the width hint ignored, a longer label claims no more room, so bars in one row can
    // share its width evenly.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// The bars have no parent yet; the caller has to place them in a layout or delete them.
QList<DurationGuideSegment*> DurationGuideSegment::guide() {
    return {
        new DurationGuideSegment(QStringLiteral("< 3s"), QStringLiteral("Too short"), ThemeColor(NamedColor::red, 0.8),
                                 false),
        new DurationGuideSegment(QStringLiteral("3s – 10s"), QStringLiteral("Usable"), NamedColor::orange, false),
        new DurationGuideSegment(QStringLiteral("10s – 25s"), QStringLiteral("Optimal sweet spot"), NamedColor::green,
                                 true),
        new DurationGuideSegment(QStringLiteral("> 30s"), QStringLiteral("First 30s used"), NamedColor::secondary,
                                 false),
    };
}
