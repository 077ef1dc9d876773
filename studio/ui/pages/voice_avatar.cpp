/*
 * Paints a tinted circle with one centred initial, cut from the name once at construction, so a
 * renamed voice needs a new avatar.
 */
#include "ui/pages/voice_avatar.h"

#include <QPainter>

#include "model/text_util.h"
#include "ui/kit/font_role.h"
#include "ui/kit/theme_color.h"

VoiceAvatar::VoiceAvatar(const QString& name, QWidget* parent) : QWidget(parent), text_(initial(name)) {
    setFixedSize(48, 48);
    setAccessibleName(text_);
}

QString VoiceAvatar::initial(const QString& name) { return TextUtil::characterPrefix(name, 1).toUpper(); }

void VoiceAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeColor(NamedColor::brand, 0.1).resolve(*this));
    painter.drawEllipse(rect());
    // The circle was drawn with no pen to avoid an outline; drawText needs one again.
    painter.setPen(ThemeColor(NamedColor::brand).ink(*this));
    painter.setFont(TextStyle::title2.weighted(QFont::Medium).font());
    painter.drawText(rect(), Qt::AlignCenter, text_);
}
