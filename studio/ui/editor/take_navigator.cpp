/*
 * showTakes copies the take ids, and the buttons and the menu then pick from that copy by index. A
 * choice only tells the store; the labels, the enabled state and takeIndex_ change when the owner
 * calls showTakes again.
 */
#include "ui/editor/take_navigator.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

#include "store/studio_store.h"
#include "ui/editor/take_texts.h"
#include "ui/kit/font_role.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/verbatim_text.h"

TakeNavigator::TakeNavigator(StudioStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      previous_(new SymbolButton(QStringLiteral("chevron.left"), 10)),
      menuButton_(new QPushButton),
      menu_(new QMenu(this)),
      next_(new SymbolButton(QStringLiteral("chevron.right"), 10)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(previous_);
    row->addWidget(menuButton_);
    row->addWidget(next_);
    previous_->setToolTip(QStringLiteral("Previous take"));
    next_->setToolTip(QStringLiteral("Next take"));
    menuButton_->setFont(TextStyle::caption.withEqualWidthDigits().font());
    menuButton_->setMenu(menu_);
    const auto select = [this](int index) {
        // The range check covers clicks before the first showTakes, when the list is empty, and
        // steps past either end.
        if (index >= 0 && index < int(takeIDs_.size())) store_.selectTake(takeIDs_[size_t(index)], true);
    };
    // takeIndex_ is read at the click, so the step starts from the take shown last.
    connect(previous_, &QAbstractButton::clicked, this, [this, select] { select(takeIndex_ - 1); });
    connect(next_, &QAbstractButton::clicked, this, [this, select] { select(takeIndex_ + 1); });
    connect(menu_, &QMenu::triggered, this, [select](QAction* action) { select(action->data().toInt()); });
}

void TakeNavigator::showTakes(const Segment& segment, int takeIndex) {
    takeIndex_ = takeIndex;
    takeIDs_.clear();
    for (const AudioTake& take : segment.takes) takeIDs_.push_back(take.id);
    const int count = int(takeIDs_.size());
    previous_->setEnabled(takeIndex > 0);
    next_->setEnabled(takeIndex < count - 1);
    menuButton_->setText(QStringLiteral("Take %1/%2").arg(takeIndex + 1).arg(count));
    menu_->clear();
    // k is the number shown, one above the index stored with the item. Three takes give the items
    // 3, 2, 1 with the data 2, 1, 0.
    for (int k = count; k >= 1; --k) {
        QAction* item = menu_->addAction(Verbatim::actionText(TakeTexts::menuItem(segment.takes[size_t(k - 1)], k)));
        item->setData(k - 1);
    }
}
