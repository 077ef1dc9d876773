#include "ui/kit/page_heading.h"

#include <QVBoxLayout>

#include "ui/kit/font_role.h"
#include "ui/kit/foreground.h"
#include "ui/kit/heading_label.h"

namespace {

// Spacing letters apart would split the clusters of complex scripts, whose marks must join their base.
bool takesTracking(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        const QChar::Script script = QChar::script(c);
        if (script != QChar::Script_Latin && script != QChar::Script_Common && script != QChar::Script_Inherited)
            return false;
    }
    return true;
}

}  // namespace

PageHeading::PageHeading(const QString& eyebrow, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent),
      eyebrow_(new HeadingLabel(eyebrowText(eyebrow))),
      title_(new HeadingLabel(title)),
      subtitle_(new HeadingLabel(subtitle)) {
    eyebrow_->setObjectName(QStringLiteral("eyebrow"));
    title_->setObjectName(QStringLiteral("title"));
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    eyebrow_->setFont(systemFont(10, QFont::Medium).tracked(takesTracking(eyebrow) ? 2 : 0).font());
    title_->setFont(systemFont(26, QFont::DemiBold).font());
    subtitle_->setFont(TextStyle::callout.font());
    setForeground(*eyebrow_, NamedColor::secondary);
    setForeground(*subtitle_, NamedColor::secondary);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(7);
    for (QLabel* label : {eyebrow_, title_, subtitle_}) stack->addWidget(label);
}

// QString's case mapping is Unicode's own, not the locale's: "ß" becomes "SS" and "i" never a dotted "İ".
QString PageHeading::eyebrowText(const QString& eyebrow) { return eyebrow.toUpper(); }
