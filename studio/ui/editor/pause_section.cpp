/*
 * Moving the slider stores the pause in the project, and refresh then shows the stored value in
 * both the label and the slider. The constructor does not call refresh, so the owner must.
 */
#include "ui/editor/pause_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "store/studio_store.h"
#include "ui/editor/voice_column_widgets.h"
#include "ui/kit/stepped_slider.h"

PauseSection::PauseSection(StudioStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      title_(VoiceColumnWidgets::text({}, TextStyle::caption)),
      value_(VoiceColumnWidgets::text({}, TextStyle::caption.withEqualWidthDigits())),
      slider_(new SteppedSlider(0, 2, 0.05)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(VoiceColumnWidgets::spread(title_, value_));
    slider_->setAccessibleName(QStringLiteral("Pause between segments"));
    column->addWidget(slider_);
    connect(slider_, &SteppedSlider::moved, this, [this](double seconds) {
        store_.mutateProject([&](VoiceProject& p) { p.pause = seconds; });
        refresh();
    });
}

void PauseSection::refresh() {
    title_->setText(store_.tr(L10n::Key::pauseBetweenSegments));
    const VoiceProject* project = store_.project();
    // Without a project the section shows 0.25 seconds.
    const double pause = project ? project->pause : 0.25;
    // Two decimals suit the slider's step of 0.05, and asprintf writes a point in any locale: 0.5
    // reads "0.50s".
    value_->setText(QString::asprintf("%.2fs", pause));
    slider_->showValue(pause);
}
