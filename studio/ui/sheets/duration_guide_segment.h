// One bar of the reference duration guide: a length range over what it is worth, highlighted when it is the one
// to aim for.
#pragma once

#include "ui/kit/card_frame.h"

class QLabel;

class DurationGuideSegment : public CardFrame {
    Q_OBJECT

public:
    DurationGuideSegment(const QString& range, const QString& label, ThemeColor color, bool active,
                         QWidget* parent = nullptr);

    // The four bars in their order; the optimal one is always the highlighted one, and none covers 25 to 30 s.
    static QList<DurationGuideSegment*> guide();
};
