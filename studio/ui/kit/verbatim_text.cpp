/*
 * Prepares text for the places where Qt would interpret it: ampersands are doubled, labels are set
 * to plain text, and tooltips that look like markup are escaped.
 */
#include "ui/kit/verbatim_text.h"

#include <QLabel>
#include <QTextDocument>

namespace Verbatim {

QString actionText(const QString& text) {
    QString doubled = text;
    return doubled.replace(u'&', QStringLiteral("&&"));
}

QLabel* label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString toolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    // HTML would collapse runs of spaces and line breaks; pre-wrap keeps them and still lets long
    // lines wrap.
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

}  // namespace Verbatim
