#include "ui/kit/foreground.h"

#include <QEvent>
#include <QGuiApplication>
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
        // A style sheet may hold on to a palette of the old scheme; the scheme in force is the application's.
        const QColor active = color_.ink(schemeOf(QGuiApplication::palette()));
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
        // A hidden widget with a style sheet misses the new application palette; it takes it in as it shows again.
        const bool changed = event->type() == QEvent::PaletteChange || event->type() == QEvent::Show;
        if (watched == &widget_ && changed) apply();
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
