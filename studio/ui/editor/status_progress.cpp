/*
 * Shows itself only while the store has a running job and the live progress has an update;
 * otherwise refresh hides it. Store and progress signals both reach refresh through one
 * LazyRefresh, and the constructor calls it once directly for the first state.
 */
#include "ui/editor/status_progress.h"

#include <QHBoxLayout>
#include <QLabel>

#include "model/live_progress.h"
#include "store/studio_store.h"
#include "ui/editor/brand_progress_bar.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/spinner.h"
#include "ui/kit/styled_text.h"

StatusProgress::StatusProgress(StudioStore& store, LiveProgress& live, QWidget* parent)
    : QPushButton(parent), store_(store), live_(live), bar_(new BrandProgressBar(5)),
      caption_(styledLabel({}, systemFont(11).withEqualWidthDigits(), NamedColor::brand)) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    caption_->setObjectName(QStringLiteral("caption"));
    bar_->setFixedWidth(90);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new Spinner(12));
    row->addWidget(bar_);
    row->addWidget(caption_);
    // Clicks on the spinner, bar or caption have to fall through to the button. This runs after
    // the row is filled, since only then are they children that findChildren can see.
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QPushButton::clicked, this, [this] { store_.setQueueVisible(true); });
    // refresh hides this very widget, so a hold that counted its own hiding would keep it from
    // coming back with the next job.
    auto* refresh = new LazyRefresh(*this, LazyRefresh::Hold::whileAncestorHides, [this] { this->refresh(); });
    connect(&store_, &StudioStore::workspaceChanged, refresh, &LazyRefresh::request);
    connect(&live_, &LiveProgress::updateChanged, refresh, &LazyRefresh::now);
    this->refresh();
}

// The button has no text or icon of its own to measure, so the size comes from the row inside it.
QSize StatusProgress::sizeHint() const { return layout()->sizeHint(); }

void StatusProgress::refresh() {
    const auto& update = live_.update();
    if (!store_.runningJob() || !update) {
        hide();
        return;
    }
    const QString percent = percentText(update->fraction);
    caption_->setText(GenerationPhaseInfo::rawValue(update->phase) + QStringLiteral(" · ") + percent + u'%');
    bar_->setFraction(update->fraction);
    setAccessibleName(QStringLiteral("Generating, %1 percent. Open queue.").arg(percent));
    show();
}
