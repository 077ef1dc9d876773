/*
 * Ties a checkbox or a switch to the workspace's update-check flag in both directions. A click on
 * the control or its label writes the flag to the store and saves it; refresh, run at construction
 * and on workspaceChanged, reads the effective setting back. The control thus holds no state of
 * its own that could outlive a change made elsewhere.
 */
#include "ui/sheets/auto_update_toggle.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "store/studio_store.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/switch_button.h"

AutoUpdateToggle::AutoUpdateToggle(StudioStore& store, Look look, QWidget* parent)
    : QWidget(parent),
      store_(store),
      box_(look == Look::checkbox ? static_cast<QAbstractButton*>(new QCheckBox) : new SwitchButton),
      label_(look == Look::checkbox ? wrappedLabel({}, TextStyle::caption, NamedColor::secondary)
                                    : wrappedLabel({}, TextStyle::callout)) {
    // A QLabel has no clicked signal, so its mouse releases are caught in eventFilter.
    label_->installEventFilter(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (look == Look::checkbox) {
        row->setSpacing(2);
        row->addWidget(box_, 0, Qt::AlignVCenter);
        row->addWidget(label_, 1, Qt::AlignVCenter);
    } else {
        row->setSpacing(12);
        row->addWidget(label_, 1, Qt::AlignVCenter);
        row->addWidget(box_, 0, Qt::AlignVCenter);
    }
    // clicked, not toggled: only the user's change is written, never the refresh's.
    connect(box_, &QAbstractButton::clicked, this, [this](bool on) {
        store_.editWorkspace([on](Workspace& w) { w.autoCheckUpdates = on; });
        store_.save(true);
    });
    connect(&store_, &StudioStore::workspaceChanged, this, &AutoUpdateToggle::refresh);
    refresh();
}

bool AutoUpdateToggle::eventFilter(QObject* watched, QEvent* event) {
    // click() flips the control and emits clicked as a press on it would, so this path saves too.
    if (watched == label_ && event->type() == QEvent::MouseButtonRelease) box_->click();
    return QWidget::eventFilter(watched, event);
}

void AutoUpdateToggle::refresh() {
    const QString text = store_.tr(L10n::Key::automaticUpdatesToggle);
    label_->setText(text);
    box_->setAccessibleName(text);
    box_->setChecked(store_.workspace().effectiveAutoCheckUpdates());
}
