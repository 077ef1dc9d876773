/*
 * Stacks a symbol, a title and a message between two stretches, which share the spare height and
 * so keep the group centred. Actions added later join the group above the lower stretch.
 */
#include "ui/kit/empty_state.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/font_role.h"
#include "ui/kit/foreground.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"

EmptyState::EmptyState(const QString& symbol, const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent), stack_(new QVBoxLayout(this)) {
    QLabel* heading = Verbatim::label(title);
    heading->setFont(TextStyle::title3.weighted(QFont::DemiBold).font());
    QLabel* body = Verbatim::label(message);
    body->setFont(TextStyle::callout.font());
    setForeground(*body, NamedColor::secondary);
    for (QLabel* label : {heading, body}) {
        // Without wrapping, a long text would force the whole widget to be as wide as its line.
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
    }
    stack_->setSpacing(8);
    stack_->addStretch();
    stack_->addWidget(new SymbolView(symbol, 40, ThemeColor(NamedColor::secondary, 0.6)), 0, Qt::AlignHCenter);
    stack_->addSpacing(4);
    stack_->addWidget(heading);
    stack_->addWidget(body);
    stack_->addStretch();
}

void EmptyState::addAction(QWidget* action) {
    // The last item is the lower stretch. The layout starts with 6 items, so the first action goes
    // in at index 5 and the next at 6, beneath it.
    stack_->insertWidget(stack_->count() - 1, action, 0, Qt::AlignHCenter);
}
