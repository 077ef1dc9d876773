/*
 * Displays one take and reports what the user does with it through signals; it changes nothing in
 * the store itself and reads only translated texts from it. The constructor arranges empty widgets
 * and then calls showTake, which fills them and can be called again to reuse the row for a new
 * state or another take.
 */
#include "ui/editor/take_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/duration_text.h"
#include "store/studio_store.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/date_text.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/verbatim_text.h"

namespace {

// One hue serves twice, faint at 0.15 and in full.
CapsuleBadge* badge(const QString& text, QFont::Weight weight, NamedColor hue) {
    auto* b = new CapsuleBadge({systemFont(9, weight), {5, 1, 5, 1}, {hue, 0.15}, {hue}});
    b->setText(text);
    return b;
}

}  // namespace

TakeRow::TakeRow(const StudioStore& store, const AudioTake& take, TakeRowState state, const QString& voiceName,
                 QWidget* parent)
    : CardFrame({}, parent), store_(store), circle_(new CardFrame), play_(new SymbolButton({}, 10, NamedColor::white, 7)),
      title_(styledLabel({}, TextStyle::caption)),
      latest_(badge(QStringLiteral("Latest"), QFont::Medium, NamedColor::secondary)),
      active_(badge(QStringLiteral("Active"), QFont::DemiBold, NamedColor::brand)),
      details_(elidedLabel({}, systemFont(10), NamedColor::secondary)),
      script_(elidedLabel({}, systemFont(11), NamedColor::secondary)),
      date_(styledLabel({}, systemFont(10), NamedColor::tertiary)), star_(new SymbolButton({}, 11)),
      use_(miniButton(store.tr(L10n::Key::useTake))), menu_(new QMenu(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);
    row->addWidget(playButton());
    row->addWidget(texts(), 1);
    date_->setObjectName(QStringLiteral("date"));
    row->addWidget(date_);
    star_->setObjectName(QStringLiteral("star"));
    connect(star_, &QAbstractButton::clicked, this, &TakeRow::starPressed);
    row->addWidget(star_);
    use_->setObjectName(QStringLiteral("use"));
    connect(use_, &QPushButton::clicked, this, &TakeRow::usePressed);
    row->addWidget(use_);
    row->addWidget(menuButton(menu_, 22, 13, QStringLiteral("Take actions")));
    // Comes last, since it fills the widgets that the calls above have put in place and builds the
    // menu for the first time.
    showTake(take, state, voiceName);
}

QWidget* TakeRow::playButton() {
    circle_->setFixedSize(24, 24);
    // There is no layout inside the circle, so the button stays at its top left corner. Its own
    // size has to match the 24 by 24 frame for the symbol to sit in the middle.
    play_->setParent(circle_);
    play_->setObjectName(QStringLiteral("play"));
    connect(play_, &QAbstractButton::clicked, this, &TakeRow::playPressed);
    return circle_;
}

QWidget* TakeRow::texts() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    title_->setObjectName(QStringLiteral("title"));
    first->addWidget(title_);
    first->addWidget(latest_);
    first->addWidget(active_);
    // The details take the spare width and are the part that gets shortened; title and badges keep
    // their size.
    first->addWidget(details_, 1);
    layout->addLayout(first);
    layout->addWidget(script_);
    return column;
}

// Every field is set from the take and state given; the menu alone is refilled only when its items change.
void TakeRow::showTake(const AudioTake& take, TakeRowState state, const QString& voiceName) {
    // A row not shown yet has number 0, which no take has.
    const bool menuChanged = state.number != state_.number || state.active != state_.active;
    // Stored only after the comparison above, which needs the previous state.
    take_ = take;
    state_ = state;
    setObjectName(QStringLiteral("take%1").arg(state.number));
    setLook(state.active ? CardLook{7, ThemeColor(NamedColor::brand, 0.08), ThemeColor(NamedColor::brand, 0.3)}
                         : CardLook{7, ThemeColor(NamedColor::controlBackground, 0.6), std::nullopt});
    // 12 is half the side set in playButton, which rounds the frame into a circle.
    circle_->setLook({12, state.active ? ThemeColor(NamedColor::brand) : ThemeColor(NamedColor::secondary, 0.65),
                      std::nullopt});
    play_->setSymbol(state.playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), NamedColor::white);
    // The button shows only a symbol, so its name carries the action and the take's number.
    play_->setAccessibleName(
        (state.playing ? QStringLiteral("Pause Take %1") : QStringLiteral("Play Take %1")).arg(state.number));
    title_->setText(QStringLiteral("Take %1").arg(state.number));
    title_->setFont(TextStyle::caption.weighted(state.active ? QFont::DemiBold : QFont::Medium).font());
    latest_->setVisible(state.latest);
    active_->setVisible(state.active);
    details_->setText(QStringLiteral("· %1 · %2 · %3")
                          .arg(durationLabel(take.duration), QualityInfo::rawValue(take.quality), voiceName));
    script_->setText(take.text);
    date_->setText(abbreviatedDateTime(take.created));
    // A take with no favourite value counts as not starred.
    const bool favorite = take.favorite.value_or(false);
    star_->setSymbol(favorite ? QStringLiteral("star.fill") : QStringLiteral("star"),
                     favorite ? ThemeColor(NamedColor::yellow) : ThemeColor(NamedColor::secondary));
    // Names what a press will do, not the present state.
    star_->setAccessibleName(favorite ? QStringLiteral("Unstar take") : QStringLiteral("Star take"));
    // The active take has nothing to switch to, so its button is hidden, just as fillMenu leaves
    // out the matching item.
    use_->setVisible(!state.active);
    // fillMenu reads state_, so it can run only once the new state is stored.
    if (menuChanged) fillMenu();
}

void TakeRow::fillMenu() {
    // Clearing deletes the actions the menu owns and their connections with them, so refilling
    // never leaves a signal connected twice.
    menu_->clear();
    // The last argument may be a signal of this class or a lambda, as connect takes either.
    const auto add = [&](const QString& text, const char* symbol, auto signal) {
        QAction* item =
            menu_->addAction(symbolIcon(QString::fromLatin1(symbol), QPalette::WindowText), Verbatim::actionText(text));
        connect(item, &QAction::triggered, this, signal);
    };
    add(QStringLiteral("Play Take %1").arg(state_.number), "play", &TakeRow::playFromStartChosen);
    // This item depends on the active flag and the one above on the number, which is why showTake
    // compares just these two.
    if (!state_.active) add(store_.tr(L10n::Key::setAsActive), "checkmark.circle", &TakeRow::setActiveChosen);
    add(store_.tr(L10n::Key::restoreScript), "arrow.uturn.backward", &TakeRow::restoreChosen);
    menu_->addSeparator();
    // The export signal carries the format, so a lambda supplies it; the plain signals are
    // connected directly.
    add(store_.tr(L10n::Key::exportTakeWav), "square.and.arrow.up", [this] { emit exportChosen(QStringLiteral("WAV")); });
    add(store_.tr(L10n::Key::exportTakeMp3), "square.and.arrow.up", [this] { emit exportChosen(QStringLiteral("MP3")); });
    add(store_.tr(L10n::Key::showInFinder), "folder", &TakeRow::revealChosen);
    menu_->addSeparator();
    add(store_.tr(L10n::Key::moveToTrash), "trash", &TakeRow::trashChosen);
}
