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

CapsuleBadge* badge(const QString& text, QFont::Weight weight, NamedColor hue) {
    auto* b = new CapsuleBadge({systemFont(9, weight), {5, 1, 5, 1}, {hue, 0.15}, {hue}});
    b->setText(text);
    return b;
}

}  // namespace

TakeRow::TakeRow(const StudioStore& store, const AudioTake& take, TakeRowState state, QWidget* parent)
    : CardFrame(state.active ? CardLook{7, ThemeColor(NamedColor::brand, 0.08), ThemeColor(NamedColor::brand, 0.3)}
                             : CardLook{7, ThemeColor(NamedColor::controlBackground, 0.6), std::nullopt},
                parent) {
    setObjectName(QStringLiteral("take%1").arg(state.number));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);
    row->addWidget(playButton(state));
    row->addWidget(texts(store, take, state), 1);
    QLabel* date = styledLabel(abbreviatedDateTime(take.created), systemFont(10), NamedColor::tertiary);
    date->setObjectName(QStringLiteral("date"));
    row->addWidget(date);
    const bool favorite = take.favorite.value_or(false);
    auto* star = new SymbolButton(favorite ? QStringLiteral("star.fill") : QStringLiteral("star"), 11,
                                  favorite ? ThemeColor(NamedColor::yellow) : ThemeColor(NamedColor::secondary));
    star->setObjectName(QStringLiteral("star"));
    star->setAccessibleName(favorite ? QStringLiteral("Unstar take") : QStringLiteral("Star take"));
    connect(star, &QAbstractButton::clicked, this, &TakeRow::starPressed);
    row->addWidget(star);
    if (!state.active) {
        QPushButton* use = miniButton(store.tr(L10n::Key::useTake));
        use->setObjectName(QStringLiteral("use"));
        connect(use, &QPushButton::clicked, this, &TakeRow::usePressed);
        row->addWidget(use);
    }
    row->addWidget(actionsButton(store, state));
}

QWidget* TakeRow::playButton(TakeRowState state) {
    auto* circle = new CardFrame({12, state.active ? ThemeColor(NamedColor::brand) : ThemeColor(NamedColor::secondary, 0.65),
                                  std::nullopt});
    circle->setFixedSize(24, 24);
    auto* button = new SymbolButton(state.playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), 10,
                                    NamedColor::white, 7, circle);
    button->setObjectName(QStringLiteral("play"));
    button->setAccessibleName((state.playing ? QStringLiteral("Pause Take %1") : QStringLiteral("Play Take %1"))
                                  .arg(state.number));
    connect(button, &QAbstractButton::clicked, this, &TakeRow::playPressed);
    return circle;
}

QWidget* TakeRow::texts(const StudioStore& store, const AudioTake& take, TakeRowState state) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    QLabel* title = styledLabel(QStringLiteral("Take %1").arg(state.number),
                                TextStyle::caption.weighted(state.active ? QFont::DemiBold : QFont::Medium));
    title->setObjectName(QStringLiteral("title"));
    first->addWidget(title);
    if (state.latest) first->addWidget(badge(QStringLiteral("Latest"), QFont::Medium, NamedColor::secondary));
    if (state.active) first->addWidget(badge(QStringLiteral("Active"), QFont::DemiBold, NamedColor::brand));
    first->addWidget(elidedLabel(QStringLiteral("· %1 · %2 · %3")
                                     .arg(durationLabel(take.duration), QualityInfo::rawValue(take.quality),
                                          store.voiceName(take.voiceID)),
                                 systemFont(10), NamedColor::secondary),
                     1);
    layout->addLayout(first);
    layout->addWidget(elidedLabel(take.text, systemFont(11), NamedColor::secondary));
    return column;
}

QWidget* TakeRow::actionsButton(const StudioStore& store, TakeRowState state) {
    auto* menu = new QMenu(this);
    const auto add = [&](const QString& text, const char* symbol, auto signal) {
        QAction* item =
            menu->addAction(symbolIcon(QString::fromLatin1(symbol), QPalette::WindowText), Verbatim::actionText(text));
        connect(item, &QAction::triggered, this, signal);
    };
    add(QStringLiteral("Play Take %1").arg(state.number), "play", &TakeRow::playFromStartChosen);
    if (!state.active) add(store.tr(L10n::Key::setAsActive), "checkmark.circle", &TakeRow::setActiveChosen);
    add(store.tr(L10n::Key::restoreScript), "arrow.uturn.backward", &TakeRow::restoreChosen);
    menu->addSeparator();
    add(store.tr(L10n::Key::exportTakeWav), "square.and.arrow.up", [this] { emit exportChosen(QStringLiteral("WAV")); });
    add(store.tr(L10n::Key::exportTakeMp3), "square.and.arrow.up", [this] { emit exportChosen(QStringLiteral("MP3")); });
    add(store.tr(L10n::Key::showInFinder), "folder", &TakeRow::revealChosen);
    menu->addSeparator();
    add(store.tr(L10n::Key::moveToTrash), "trash", &TakeRow::trashChosen);
    return menuButton(menu, 22, 13, QStringLiteral("Take actions"));
}
