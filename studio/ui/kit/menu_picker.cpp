/*
 * Keeps one index, selected_, as the truth about the choice, and derives the checks in the menu,
 * the button's text and its tooltip from it. The user's click and the program's call both go
 * through setSelectedIndex(), but only the click emits activated(). The button's text property
 * holds the whole title; the shortening is worked out from the current width for painting and for
 * the tooltip.
 */
#include "ui/kit/menu_picker.h"

#include <QActionGroup>
#include <QMenu>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "ui/kit/verbatim_text.h"

namespace {

// Between the title and the menu's arrow, which the style would let touch.
constexpr int kArrowGap = 8;

}  // namespace

MenuPicker::MenuPicker(QWidget* parent) : QPushButton(parent), menu_(new QMenu(this)), group_(new QActionGroup(this)) {
    // Optional, because having no item checked is a valid state here.
    group_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    setMenu(menu_);
    setAutoDefault(false);
}

void MenuPicker::setItems(const QStringList& titles) {
    // The menu deletes the actions it made, and each leaves the group as it goes.
    menu_->clear();
    titles_ = titles;
    for (const QString& title : titles) {
        QAction* action = menu_->addAction(Verbatim::actionText(title));
        action->setCheckable(true);
        group_->addAction(action);
        // The action's place in the group, which matches its title's place in titles_; the first
        // gets 0.
        const int index = int(group_->actions().size()) - 1;
        connect(action, &QAction::triggered, this, [this, index] {
            // Clicking the item already checked unchecks it in an optional group, and this checks
            // it again. It comes before the signal so that listeners read the new index.
            setSelectedIndex(index);
            emit activated(index);
        });
    }
    // The old index may point past the new titles, so it is dropped before anything reads it.
    setSelectedIndex(-1);
}

int MenuPicker::count() const { return int(group_->actions().size()); }

void MenuPicker::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    showChoice();
}

void MenuPicker::setSelectedIndex(int index) {
    // With three items, 3 or -5 becomes -1, which keeps titles_[selected_] within range.
    selected_ = index >= 0 && index < count() ? index : -1;
    const QList<QAction*> actions = group_->actions();
    for (int i = 0; i < actions.size(); ++i) actions[i]->setChecked(i == selected_);
    showChoice();
}

QString MenuPicker::title() const { return selected_ >= 0 ? titles_[selected_] : placeholder_; }

void MenuPicker::showChoice() {
    setText(Verbatim::actionText(title()));
    setToolTip(shownTitle() == title() ? QString() : Verbatim::toolTip(title()));
}

QString MenuPicker::shownTitle() const { return fontMetrics().elidedText(title(), Qt::ElideRight, titleRoom()); }

int MenuPicker::titleRoom() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect label = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int arrow = style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    const int icon = option.icon.isNull() ? 0 : option.iconSize.width() + 4;
    // Contents 120 wide with an arrow of 12 and no icon leave 120 - 12 - 8 = 100 for the title.
    return label.width() - arrow - kArrowGap - icon;
}

QSize MenuPicker::sizeHint() const { return QPushButton::sizeHint() + QSize(kArrowGap, 0); }

// Room for the "…" alone, so a layout may make the button narrower than its title.
QSize MenuPicker::minimumSizeHint() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const int arrow = style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    const QSize label(fontMetrics().horizontalAdvance(QStringLiteral("…")) + arrow + kArrowGap,
                      fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, label, this);
}

void MenuPicker::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Shortened in the style option only: setting it as the button's text would shrink the size
    // hint as well.
    option.text = Verbatim::actionText(shownTitle());
    painter.drawControl(QStyle::CE_PushButton, option);
}

void MenuPicker::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    // The new width may cut the title or show it whole, which decides whether there is a tooltip.
    showChoice();
}
