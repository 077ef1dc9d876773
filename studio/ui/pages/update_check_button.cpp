/*
 * A push button that draws its face with child widgets in a row layout instead of its own text and
 * icon. The update checker's statusChanged signal drives refresh(), which swaps spinner and symbol
 * and rewrites the label; a click only asks the store for a check.
 */
#include "ui/pages/update_check_button.h"

#include <QHBoxLayout>
#include <QLabel>

#include "store/studio_store.h"
#include "ui/kit/spinner.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"

UpdateCheckButton::UpdateCheckButton(StudioStore& store, QWidget* parent)
    : QPushButton(parent), store_(store), spinner_(new Spinner(12)),
      symbol_(new SymbolView(QStringLiteral("arrow.triangle.2.circlepath"), 12)), text_(Verbatim::label()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(6);
    row->addWidget(spinner_);
    row->addWidget(symbol_);
    row->addWidget(text_);
    // Mouse events fall through the children to the button, so a click on the label or symbol
    // still counts.
    for (QWidget* part : {static_cast<QWidget*>(spinner_), static_cast<QWidget*>(symbol_),
                          static_cast<QWidget*>(text_)}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    connect(this, &QPushButton::clicked, this, [this] { store_.checkForUpdates(true); });
    connect(&store_.updater(), &AppUpdater::statusChanged, this, &UpdateCheckButton::refresh);
    refresh();
}

QString UpdateCheckButton::label() const { return text_->text(); }

// The base hint knows nothing of the child row, so the larger of both is taken in each dimension.
QSize UpdateCheckButton::sizeHint() const { return layout()->sizeHint().expandedTo(QPushButton::sizeHint()); }

void UpdateCheckButton::refresh() {
    const bool checking = store_.updater().status().is<UpdateStatus::Checking>();
    spinner_->setVisible(checking);
    symbol_->setVisible(!checking);
    text_->setText(store_.tr(checking ? L10n::Key::checkingForUpdates : L10n::Key::checkForUpdates));
    setAccessibleName(text_->text());
    updateGeometry();
}
