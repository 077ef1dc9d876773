#include "ui/sheets/auto_update_toggle.h"

#include <QCheckBox>
#include <QHBoxLayout>

#include "store/studio_store.h"
#include "ui/kit/font_role.h"
#include "ui/kit/foreground.h"
#include "ui/kit/verbatim_text.h"

AutoUpdateToggle::AutoUpdateToggle(StudioStore& store, QWidget* parent)
    : QWidget(parent), store_(store), box_(new QCheckBox) {
    box_->setFont(TextStyle::caption.font());
    setForeground(*box_, NamedColor::secondary);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(box_);
    // clicked, not toggled: only the user's change is written, never the refresh's.
    connect(box_, &QCheckBox::clicked, this, [this](bool on) {
        store_.editWorkspace([on](Workspace& w) { w.autoCheckUpdates = on; });
        store_.save(true);
    });
    connect(&store_, &StudioStore::workspaceChanged, this, &AutoUpdateToggle::refresh);
    refresh();
}

void AutoUpdateToggle::refresh() {
    box_->setText(Verbatim::actionText(store_.tr(L10n::Key::automaticUpdatesToggle)));
    box_->setChecked(store_.workspace().effectiveAutoCheckUpdates());
}
