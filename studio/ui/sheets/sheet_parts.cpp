#include "ui/sheets/sheet_parts.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/font_role.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/theme_color.h"

namespace {

// Keeps a widget of fixed width exactly as high as its layout needs at that width. The layout's own fixed-size
// constraint would take the width from the content's size hint instead.
class ContentHeight : public QObject {
public:
    explicit ContentHeight(QWidget& widget) : QObject(&widget), widget_(widget) { widget.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) fit();
        return false;
    }

private:
    void fit() {
        QLayout* layout = widget_.layout();
        if (!layout) return;
        widget_.setFixedHeight(layout->hasHeightForWidth() ? layout->totalHeightForWidth(widget_.width())
                                                           : layout->totalSizeHint().height());
    }

    QWidget& widget_;
};

}  // namespace

QPushButton* sheetButton(const QString& text, const QString& symbol) {
    QPushButton* button = textButton(text, symbol, 12);
    // A button of a dialog would otherwise take Return whenever it has the focus.
    button->setAutoDefault(false);
    return button;
}

QPushButton* prominentButton(const QString& text, const QString& symbol) {
    QPushButton* button = sheetButton(text);
    // The brand colour and white are the same in both schemes, so the palette set here never goes stale.
    QPalette palette = button->palette();
    const QColor brand = namedColor(NamedColor::brand, ColorScheme::light);
    QColor faded = brand;
    faded.setAlphaF(0.4);
    QColor fadedText(Qt::white);
    fadedText.setAlphaF(0.7);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, brand);
        palette.setColor(group, QPalette::ButtonText, Qt::white);
    }
    palette.setColor(QPalette::Disabled, QPalette::Button, faded);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, fadedText);
    button->setPalette(palette);
    button->setFont(TextStyle::body.weighted(QFont::DemiBold).font());
    if (!symbol.isEmpty()) {
        button->setIcon(symbolIcon(symbol, Qt::white));
        button->setIconSize({12, 12});
    }
    return button;
}

QVBoxLayout* sheetColumn(QDialog& sheet, int width) {
    sheet.setFixedWidth(width);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(14);
    new ContentHeight(sheet);
    return column;
}
