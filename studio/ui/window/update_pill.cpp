#include "ui/window/update_pill.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>

#include "store/studio_store.h"
#include "ui/kit/circular_progress.h"
#include "ui/kit/foreground.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/whole_number.h"

namespace {

const FontRole kFont = systemFont(11, QFont::Bold);

}  // namespace

UpdatePill::UpdatePill(QWidget* parent)
    : QWidget(parent),
      button_(new PillButton),
      opacity_(new QGraphicsOpacityEffect(this)),
      fading_(new QPropertyAnimation(opacity_, "opacity", this)) {
    setObjectName(QStringLiteral("updatePill"));
    button_->setObjectName(QStringLiteral("updatePillButton"));
    button_->setSpacing(6);
    auto* row = new QHBoxLayout(this);
    // Room for the shadow beneath the capsule.
    row->setContentsMargins(0, 0, 0, 2);
    row->addWidget(button_);
    setGraphicsEffect(opacity_);
    fading_->setDuration(200);
    connect(fading_, &QPropertyAnimation::finished, this, [this] { setVisible(shown_); });
    connect(button_, &PillButton::clicked, this, &UpdatePill::clicked);
    QWidget::hide();
}

void UpdatePill::showStatus(const AppUpdater& updater, const QString& updateText, const QString& restartText) {
    if (updater.hasUpdate()) {
        const auto* downloading = updater.status().as<UpdateStatus::Downloading>();
        const State state = updater.isDownloaded() ? State::downloaded
                            : downloading          ? State::downloading
                                                   : State::available;
        if (state != state_) build(state);
        if (state == State::downloaded) {
            text_->setText(restartText);
        } else if (downloading) {
            progress_->setValue(downloading->progress);
            text_->setText(QString::number(wholeNumber(downloading->progress * 100, Rounding::towardZero)) + u'%');
        } else {
            text_->setText(updateText + u' ' + (updater.updateInfo() ? updater.updateInfo()->version : QString()));
        }
    }
    if (updater.hasUpdate() != shown_) fade(updater.hasUpdate());
}

void UpdatePill::fade(bool in) {
    shown_ = in;
    fading_->stop();
    if (in) {
        opacity_->setOpacity(0);
        setVisible(true);
    }
    fading_->setStartValue(opacity_->opacity());
    fading_->setEndValue(in ? 1.0 : 0.0);
    fading_->start();
}

void UpdatePill::build(State state) {
    state_ = state;
    while (QLayoutItem* item = button_->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    progress_ = nullptr;
    const bool downloaded = state == State::downloaded;
    const ThemeColor accent = downloaded ? ThemeColor(NamedColor::green) : ThemeColor(NamedColor::updateBlue);
    button_->setPillStyle({.accent = accent, .isProminent = true});
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(3);
    shadow->setOffset(0, 1);
    shadow->setColor((downloaded ? ThemeColor(NamedColor::green, 0.3) : ThemeColor(NamedColor::blue, 0.35))
                         .resolve(*this));
    button_->setGraphicsEffect(shadow);

    switch (state) {
        case State::downloaded:
            button_->addSymbol(QStringLiteral("arrow.clockwise.circle.fill"), 11, ThemeColor(NamedColor::green));
            text_ = button_->addText({}, kFont);
            setForeground(*text_, NamedColor::green);
            break;
        case State::downloading:
            progress_ = new CircularProgress;
            progress_->setFixedSize(12, 12);
            progress_->setTint(accent);
            button_->addWidget(progress_);
            text_ = button_->addText({}, kFont.withEqualWidthDigits());
            break;
        case State::available:
            button_->addSymbol(QStringLiteral("arrow.up.circle.fill"), 11, ThemeColor(NamedColor::white));
            text_ = button_->addText({}, kFont);
            setForeground(*text_, NamedColor::white);
            break;
    }
}
