#include "ui/kit/menu_picker.h"

#include <QActionGroup>
#include <QMenu>

#include "ui/kit/verbatim_text.h"

MenuPicker::MenuPicker(QWidget* parent) : QPushButton(parent), menu_(new QMenu(this)), group_(new QActionGroup(this)) {
    group_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    setMenu(menu_);
    setAutoDefault(false);
}

void MenuPicker::setItems(const QStringList& titles) {
    // The menu deletes the actions it made, and each leaves the group as it goes.
    menu_->clear();
    for (const QString& title : titles) {
        QAction* action = menu_->addAction(Verbatim::actionText(title));
        action->setCheckable(true);
        group_->addAction(action);
        const int index = int(group_->actions().size()) - 1;
        connect(action, &QAction::triggered, this, [this, index] {
            setSelectedIndex(index);
            emit activated(index);
        });
    }
    setSelectedIndex(-1);
}

int MenuPicker::count() const { return int(group_->actions().size()); }

void MenuPicker::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    showChoice();
}

void MenuPicker::setSelectedIndex(int index) {
    selected_ = index >= 0 && index < count() ? index : -1;
    const QList<QAction*> actions = group_->actions();
    for (int i = 0; i < actions.size(); ++i) actions[i]->setChecked(i == selected_);
    showChoice();
}

void MenuPicker::showChoice() {
    setText(selected_ >= 0 ? group_->actions()[selected_]->text() : Verbatim::actionText(placeholder_));
}
