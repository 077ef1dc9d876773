#include "ui/sheets/sheet_parts.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QVBoxLayout>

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

QVBoxLayout* sheetColumn(QDialog& sheet, int width) {
    sheet.setFixedWidth(width);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(14);
    new ContentHeight(sheet);
    return column;
}
