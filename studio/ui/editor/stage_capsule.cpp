/*
 * The whole look of a stage follows from setState, which sets symbol, hue, weight and background
 * together, so they cannot drift apart.
 */
#include "ui/editor/stage_capsule.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/kit/foreground.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"

StageCapsule::StageCapsule(const QString& title, QWidget* parent)
    : CardFrame({}, parent), symbol_(new SymbolView(QStringLiteral("circle"), 10)),
      title_(styledLabel(title, systemFont(10))) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7, 3, 8, 3);
    row->setSpacing(4);
    row->addWidget(symbol_);
    row->addWidget(title_);
    setState(State::pending);
}

// An unchanged state is applied again in full. The constructor relies on this: state_ already
// starts as pending, yet the first call still has to set the look.
void StageCapsule::setState(State state) {
    state_ = state;
    const NamedColor hue = state == State::done      ? NamedColor::green
                           : state == State::current ? NamedColor::brand
                                                     : NamedColor::secondary;
    // The background is a faint tone of the symbol's own hue, strongest for the current stage.
    const qreal opacity = state == State::done ? 0.12 : state == State::current ? 0.15 : 0.08;
    symbol_->setSymbol(state == State::done      ? QStringLiteral("checkmark.circle.fill")
                       : state == State::current ? QStringLiteral("record.circle")
                                                 : QStringLiteral("circle"));
    symbol_->setColor(hue);
    setForeground(*title_, hue);
    title_->setFont(systemFont(10, state == State::current ? QFont::DemiBold : QFont::Normal).font());
    setLook({100, ThemeColor(hue, opacity), std::nullopt});
}
