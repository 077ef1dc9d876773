/*
 * Shows a snapshot of the store in one row of small widgets. The constructor lays the row out with
 * empty texts and ends in refresh, which reads the store again and rewrites the dot, the texts and
 * the queue button; it must be called after each change to be shown. The queue button goes the
 * other way and asks the store to show the queue.
 */
#include "ui/window/status_line.h"

#include <QHBoxLayout>
#include <QLabel>

#include "model/synthesis_device.h"
#include "store/studio_store.h"
#include "ui/kit/divider.h"
#include "ui/kit/font_role.h"
#include "ui/kit/foreground.h"
#include "ui/kit/theme_color.h"
#include "ui/kit/verbatim_text.h"
#include "ui/window/color_dot.h"
#include "ui/window/label_button.h"

StatusLine::StatusLine(StudioStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      dot_(new ColorDot(6, NamedColor::orange)),
      engine_(Verbatim::label()),
      pillSlot_(new QHBoxLayout),
      model_(Verbatim::label()),
      queue_(new LabelButton(QStringLiteral("list.bullet"), QString(), 11, std::nullopt)) {
    setObjectName(QStringLiteral("statusLine"));
    setFont(TextStyle::caption.font());
    engine_->setObjectName(QStringLiteral("engineStatus"));
    model_->setObjectName(QStringLiteral("modelStatus"));
    queue_->setObjectName(QStringLiteral("queueButton"));
    // The row's own margins give the spacing, so the button's inner ones are dropped.
    queue_->layout()->setContentsMargins(0, 0, 0, 0);
    queue_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setForeground(*model_, NamedColor::secondary);
    connect(queue_, &LabelButton::clicked, this, [this] { store_.setQueueVisible(true); });
    pillSlot_->setContentsMargins(0, 0, 0, 0);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 9, 20, 9);
    row->addWidget(dot_);
    row->addWidget(engine_);
    row->addStretch(1);
    row->addLayout(pillSlot_);
    row->addSpacing(12);
    row->addWidget(model_);
    row->addSpacing(8);
    auto* divider = new Divider(Qt::Vertical);
    divider->setFixedHeight(12);
    row->addWidget(divider);
    row->addSpacing(8);
    row->addWidget(queue_);
    refresh();
}

// The slot is already part of the row's layout, so adding the pill also makes it a child of the
// status line. A second call puts another widget beside the first and does not replace it.
void StatusLine::setProgressPill(QWidget* pill) { pillSlot_->addWidget(pill); }

void StatusLine::refresh() {
    dot_->setColor(store_.engineReady() ? NamedColor::green : NamedColor::orange);
    // A running check takes precedence in the text, while the dot looks at readiness alone: an
    // engine being checked and not yet ready has an orange dot beside "Checking models…".
    engine_->setText(store_.engineChecking() ? QStringLiteral("Checking models…")
                     : store_.engineReady()  ? store_.tr(L10n::Key::localEngineReady)
                                             : QStringLiteral("Engine needs attention"));
    model_->setText(QStringLiteral("VoxCPM2 · Q8 · ") + synthesisDevice(store_.workspace().useCPU));
    const qint64 pending = store_.pendingCount();
    // Two pending jobs read "2 active"; with none the text says that the queue is clear.
    queue_->setTitle(pending >= 1 ? QStringLiteral("%1 active").arg(pending) : store_.tr(L10n::Key::queueIsClear));
}

