/*
 * Slider moves and reset clicks all go through edit, which writes to the store and then calls
 * refresh, so the labels and sliders are read back from the store and keep no value of their own.
 * The constructor leaves all texts empty and nothing here listens to the store. The owner
 * therefore has to call refresh once after construction and again whenever the selection, the
 * values or the language change.
 */
#include "ui/editor/speed_pitch_section.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "store/studio_store.h"
#include "ui/editor/voice_column_widgets.h"
#include "ui/kit/stepped_slider.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/verbatim_text.h"

namespace {

QPushButton* resetButton() {
    QPushButton* button = miniButton();
    // With the Ignored policy the layout disregards the label's width, so a long translation
    // cannot widen the column. fitResets reads the size hint itself instead.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return button;
}

}  // namespace

SpeedPitchSection::SpeedPitchSection(StudioStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      speedTitle_(VoiceColumnWidgets::text({}, TextStyle::caption)),
      speedValue_(VoiceColumnWidgets::text({}, TextStyle::caption.withEqualWidthDigits())),
      speed_(new SteppedSlider(0.5, 2, 0.05)),
      pitchTitle_(VoiceColumnWidgets::text({}, TextStyle::caption)),
      pitchValue_(VoiceColumnWidgets::text({}, TextStyle::caption.withEqualWidthDigits())),
      pitch_(new SteppedSlider(-6, 6, 0.5)),
      resetSpeed_(resetButton()),
      resetPitch_(resetButton()),
      resets_(new QBoxLayout(QBoxLayout::LeftToRight)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(VoiceColumnWidgets::spread(speedTitle_, speedValue_));
    column->addWidget(speed_);
    column->addLayout(VoiceColumnWidgets::spread(pitchTitle_, pitchValue_));
    column->addWidget(pitch_);
    resets_->setSpacing(8);
    resets_->addWidget(resetSpeed_, 1);
    resets_->addWidget(resetPitch_, 1);
    column->addLayout(resets_);

    connect(speed_, &SteppedSlider::moved, this, [this](double value) { edit([&](auto& s, auto&) { s = value; }); });
    connect(pitch_, &SteppedSlider::moved, this, [this](double value) { edit([&](auto&, auto& p) { p = value; }); });
    // The optional is given an explicit 1.0, not emptied; the pitch reset does the same with 0.0.
    connect(resetSpeed_, &QPushButton::clicked, this, [this] { edit([](auto& s, auto&) { s = 1.0; }); });
    connect(resetPitch_, &QPushButton::clicked, this, [this] { edit([](auto&, auto& p) { p = 0.0; }); });
}

void SpeedPitchSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitResets();
}

void SpeedPitchSection::fitResets() {
    const int widest = std::max(resetSpeed_->sizeHint().width(), resetPitch_->sizeHint().width());
    // Equal stretch gives both buttons the same width, so the longer label decides. With a widest
    // hint of 120 and a spacing of 8 the row needs 248: a width of 250 keeps it, 240 stacks the
    // buttons.
    const bool fit = 2 * widest + resets_->spacing() <= contentsRect().width();
    resets_->setDirection(fit ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void SpeedPitchSection::edit(const std::function<void(std::optional<double>&, std::optional<double>&)>& change) {
    if (const Segment* segment = store_.segment()) {
        // The segment from the store is read only for its id; the change is applied to the one
        // that mutateSegment hands over.
        store_.mutateSegment(segment->id, [&](Segment& s) { change(s.speed, s.pitch); });
    } else {
        store_.mutateProject([&](VoiceProject& p) { change(p.speed, p.pitch); });
    }
    refresh();
}

void SpeedPitchSection::refresh() {
    speedTitle_->setText(store_.tr(L10n::Key::speechSpeed));
    pitchTitle_->setText(store_.tr(L10n::Key::pitchShift));
    resetSpeed_->setText(Verbatim::actionText(store_.tr(L10n::Key::resetSpeed)));
    resetPitch_->setText(Verbatim::actionText(store_.tr(L10n::Key::resetPitch)));
    // Runs after the new labels are set, because their size hints decide the direction.
    fitResets();
    const VoiceProject* project = store_.project();
    const Segment* segment = store_.segment();
    // Without a segment and a project the neutral values are shown, 1.00× and +0.0 st.
    const double speed = segment ? segment->effectiveSpeed() : project ? project->effectiveSpeed() : 1.0;
    const double pitch = segment ? segment->effectivePitch() : project ? project->effectivePitch() : 0.0;
    speedValue_->setText(QString::asprintf("%.2f×", speed));
    pitchValue_->setText(QString::asprintf("%+.1f st", pitch));
    speed_->showValue(speed);
    pitch_->showValue(pitch);
}
