#include "ui/kit/foreground.h"

#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace {

class ForegroundKeeper : public QObject {
    Q_OBJECT

public:
    ForegroundKeeper(QWidget& widget, ThemeColor color) : QObject(&widget), widget_(widget), color_(color) {
        widget.installEventFilter(this);
    }

    void setColor(const ThemeColor& color) {
        color_ = color;
        apply();
    }

    void apply() {
        QPalette palette = widget_.palette();
        const QColor active = color_.ink(schemeOf(palette));
        QColor disabled = active;
        disabled.setAlphaF(active.alphaF() / 2);
        if (palette.color(QPalette::Active, QPalette::WindowText) == active &&
            palette.color(QPalette::Disabled, QPalette::WindowText) == disabled) {
            return;
        }
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(QPalette::Active, role, active);
            palette.setColor(QPalette::Inactive, role, active);
            palette.setColor(QPalette::Disabled, role, disabled);
        }
        widget_.setPalette(palette);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::PaletteChange) apply();
        return false;
    }

private:
    QWidget& widget_;
    ThemeColor color_;
};

}  // namespace

void setForeground(QWidget& widget, const ThemeColor& color) {
    auto* keeper = widget.findChild<ForegroundKeeper*>(QString(), Qt::FindDirectChildrenOnly);
    if (!keeper) keeper = new ForegroundKeeper(widget, color);
    keeper->setColor(color);
}

#include "foreground.moc"
