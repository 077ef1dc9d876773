/*
 * Turns the updater's status into one of three states and keeps the pill's contents in step with
 * it. A change of state rebuilds the symbol or ring, the text and the shadow, while each status
 * call with an update refreshes the words or the progress. The shadow's colour is resolved on its
 * own, so a palette change recolours it without a rebuild.
 */
#include "ui/window/update_pill.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLayout>
#include <QLabel>

#include "store/studio_store.h"
#include "ui/kit/circular_progress.h"
#include "ui/kit/foreground.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/whole_number.h"

namespace {

const FontRole kFont = systemFont(11, QFont::Bold);

}  // namespace

UpdatePill::UpdatePill(QWidget* parent) : PillButton({}, parent) {
    setObjectName(QStringLiteral("updatePill"));
    setSpacing(6);
    // An explicit hide keeps the pill from appearing when its parent is shown.
    hide();
}

void UpdatePill::showStatus(const AppUpdater& updater, const QString& updateText, const QString& restartText) {
    if (updater.hasUpdate()) {
        const auto* downloading = updater.status().as<UpdateStatus::Downloading>();
        const State state = updater.isDownloaded() ? State::downloaded
                            : downloading          ? State::downloading
                                                   : State::available;
        // state_ starts empty, so the first update always builds and text_ is set before its use
        // below; later progress reports keep the same widgets.
        if (state != state_) build(state);
        if (state == State::downloaded) {
            text_->setText(restartText);
        } else if (downloading) {
            progress_->setValue(downloading->progress);
            // Rounding toward zero keeps 100% for a finished download: 0.996 gives 99%.
            text_->setText(QString::number(wholeNumber(downloading->progress * 100, Rounding::towardZero)) + u'%');
        } else {
            text_->setText(updateText + u' ' + (updater.updateInfo() ? updater.updateInfo()->version : QString()));
        }
    }
    setVisible(updater.hasUpdate());
}

void UpdatePill::build(State state) {
    state_ = state;
    // takeAt hands over the layout item, and deleting that does not delete its widget, so both go.
    while (QLayoutItem* item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Only the downloading case makes a ring, so the pointer to the deleted one must not survive.
    progress_ = nullptr;
    const bool downloaded = state == State::downloaded;
    const ThemeColor accent = downloaded ? ThemeColor(NamedColor::green) : ThemeColor(NamedColor::updateBlue);
    setPillStyle({.accent = accent, .isProminent = true});
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(3);
    shadow->setOffset(0, 1);
    setGraphicsEffect(shadow);
    // Needs state_ and the installed effect, since it reads both.
    tintShadow();

    switch (state) {
        case State::downloaded:
            addSymbol(QStringLiteral("arrow.clockwise.circle.fill"), 11, ThemeColor(NamedColor::green));
            text_ = addText({}, kFont);
            setForeground(*text_, NamedColor::green);
            break;
        case State::downloading:
            progress_ = new CircularProgress;
            progress_->setFixedSize(12, 12);
            progress_->setTint(accent);
            addWidget(progress_);
            text_ = addText({}, kFont.withEqualWidthDigits());
            break;
        case State::available:
            // White on the pill's faint tint could not be read on the light scheme.
            addSymbol(QStringLiteral("arrow.up.circle.fill"), 11, accent);
            text_ = addText({}, kFont);
            setForeground(*text_, accent);
            break;
    }
}

void UpdatePill::tintShadow() {
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
    // A palette change can arrive before the first build, when there is no effect yet.
    if (!shadow) return;
    const bool downloaded = state_ == State::downloaded;
    const ThemeColor color = downloaded ? ThemeColor(NamedColor::green, 0.3) : ThemeColor(NamedColor::blue, 0.35);
    shadow->setColor(color.resolve(*this));
}

void UpdatePill::changeEvent(QEvent* event) {
    PillButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) tintShadow();
}
