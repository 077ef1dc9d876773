/*
 * Shows the workspace's voices as a scrolling list of cards that share one preview player.
 * Workspace changes pass through a LazyRefresh, and scrolling through RowBatches; both end in
 * refresh(), which takes a leading part of the voices, gets a card for each from the keyed rows
 * and puts them in order. Card buttons come back here as callbacks that preview, select or remove
 * a voice. Removal waits for a confirmation box, with the voice held in removal_ until the answer
 * arrives.
 */
#include "ui/pages/voices_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include "audio/audio_player.h"
#include "store/library_files.h"
#include "store/studio_store.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/column_scroll_area.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/ordered_layout.h"
#include "ui/kit/page_heading.h"
#include "ui/kit/prominent_button.h"
#include "ui/kit/row_batches.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"
#include "ui/pages/page_playback.h"
#include "ui/pages/page_widgets.h"
#include "ui/pages/trash_confirmation.h"
#include "ui/pages/voice_card.h"

namespace {

// The batch size handed to RowBatches, which decides how many cards refresh() may build.
constexpr std::size_t cardBatch = 16;

}  // namespace

// Members are initialised in the order the header declares them, so store_ is ready when
// invitation() runs for empty_. The callbacks given to refresh_ and cards_ only capture this; they
// need the rest of the page once they run.
VoicesScreen::VoicesScreen(StudioStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      preview_(store.makePlayer()),
      empty_(invitation()),
      list_(new QVBoxLayout),
      scroll_(nullptr),
      refresh_(new LazyRefresh(*this, LazyRefresh::Hold::whileHidden, [this] { refresh(); })),
      cards_({.key = &VoiceProfile::id, .make = [this](const VoiceProfile& voice) { return makeCard(voice); }}) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(20);
    column->addWidget(topRow());
    column->addWidget(infoCard());
    column->addWidget(empty_);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(20);
    column->addLayout(list_);
    column->addWidget(PageWidgets::footer(
        QStringLiteral("lock.shield"),
        QStringLiteral("Profiles store your reference recording locally. They do not train a new model. Use only "
                       "your own voice or a voice you have permission to use.")));
    column->addStretch();
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    // The scroll area has to exist before RowBatches, which is given a reference to it.
    scroll_ = columnScrollArea(content);
    page->addWidget(scroll_);
    batches_ = new RowBatches(*scroll_, cardBatch, [this] { refresh(); });

    // Requests made while the page is hidden are held back, so a hidden page does not rebuild its
    // cards on each workspace change.
    connect(&store_, &StudioStore::workspaceChanged, refresh_, &LazyRefresh::request);
    // Opening the voice wizard silences a running preview; closing it does not resume playback.
    connect(&store_, &StudioStore::voiceWizardVisibleChanged, this, [this] {
        if (store_.voiceWizardVisible()) preview_->stop();
    });
    stopOnLeaving(*this, *preview_);
    // The first fill is direct and must come after batches_ is set, because refresh() calls it.
    refresh();
}

// Defined here because the unique_ptr needs the complete AudioPlayer type to delete it, and the
// header only declares the class.
VoicesScreen::~VoicesScreen() = default;

QWidget* VoicesScreen::topRow() {
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new PageHeading(store_.tr(L10n::Key::myVoices), store_.tr(L10n::Key::myVoicesTitle),
                                   store_.tr(L10n::Key::myVoicesSubtitle)),
                   1);
    auto* add = new ProminentButton(store_.tr(L10n::Key::addVoiceButton), QStringLiteral("plus"));
    add->setObjectName(QStringLiteral("addVoice"));
    // This button and the one in the invitation only raise the wizard flag in the store.
    connect(add, &QPushButton::clicked, this, [this] { store_.setVoiceWizardVisible(true); });
    row->addWidget(add);
    return widget;
}

QWidget* VoicesScreen::infoCard() {
    auto* card = new CardFrame({10, {NamedColor::brand, 0.06}, ThemeColor(NamedColor::brand, 0.2), 1});
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    row->addWidget(new SymbolView(QStringLiteral("info.circle.fill"), 18, NamedColor::brand), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(styledLabel(QStringLiteral("Quality over Quantity in Voice Cloning"),
                                TextStyle::callout.weighted(QFont::DemiBold)));
    QLabel* body = wrappedLabel(
        QStringLiteral("Each profile uses zero-shot prompt conditioning from a single clean clip. Adding multiple "
                       "clips does not merge or train a model. A single clean 10–25 second clip in a quiet room "
                       "with an exact transcript provides the highest fidelity."),
        TextStyle::caption, NamedColor::secondary);
    text->addWidget(body);
    row->addLayout(text, 1);
    return card;
}

// Called from the initialiser list, before the layouts exist, so it may use nothing but store_.
// Its visibility is left to refresh().
QWidget* VoicesScreen::invitation() {
    auto* widget = new QWidget;
    auto* stack = new QVBoxLayout(widget);
    stack->setContentsMargins(40, 40, 40, 40);
    stack->setSpacing(12);
    stack->addWidget(new SymbolView(QStringLiteral("mic.badge.plus"), 30, NamedColor::brand), 0, Qt::AlignHCenter);
    stack->addWidget(styledLabel(QStringLiteral("Add your first personal voice"), TextStyle::headline), 0,
                     Qt::AlignHCenter);
    QLabel* hint = styledLabel(QStringLiteral("Record or import 10–25 seconds of clean speech in a quiet room.\n"
                                              "Studio voice is available without a recording."),
                               TextStyle::body, NamedColor::secondary);
    hint->setAlignment(Qt::AlignHCenter);
    stack->addWidget(hint, 0, Qt::AlignHCenter);
    auto* add = new QPushButton(QStringLiteral("Add my voice"));
    add->setObjectName(QStringLiteral("addMyVoice"));
    connect(add, &QPushButton::clicked, this, [this] { store_.setVoiceWizardVisible(true); });
    stack->addWidget(add, 0, Qt::AlignHCenter);
    return widget;
}

// Cards are built for the first voices only, more as the page is scrolled towards them.
void VoicesScreen::refresh() {
    const std::vector<VoiceProfile>& voices = store_.workspace().voices;
    // take() is told the total and answers how many leading voices to show. That number must not
    // exceed the total, or end would lie past the vector.
    const auto end = voices.begin() + std::ptrdiff_t(batches_->take(voices.size()));
    const std::vector<VoiceCard*> cards = cards_.show({voices.begin(), end});
    placeInOrder(*list_, 0, {cards.begin(), cards.end()});
    // The invitation shows exactly when no card does, so the two never appear together.
    empty_->setVisible(cards.empty());
}

// Each callback holds a copy of the profile, so it stays valid when the workspace's vector
// changes. The copy is also as old as the card: a changed profile needs a new card to be acted on
// correctly.
VoiceCard* VoicesScreen::makeCard(const VoiceProfile& voice) {
    return new VoiceCard(store_, voice, *preview_,
                         {.preview = [this, voice] { preview(voice); },
                          .useInStudio = [this, voice] { useInStudio(voice); },
                          .trash = [this, voice] { askToRemove(voice); }});
}

std::vector<VoiceCard*> VoicesScreen::cards() const {
    std::vector<VoiceCard*> found;
    // The cast is unchecked. It holds because refresh() places only cards in list_; any other
    // widget, spacer or nested layout there would break it.
    for (int i = 0; i < list_->count(); ++i) found.push_back(static_cast<VoiceCard*>(list_->itemAt(i)->widget()));
    return found;
}

// The location is resolved anew at each click. A reference that resolves to no location raises an
// alert and leaves the player untouched; otherwise an error from playOrToggle is shown instead.
void VoicesScreen::preview(const VoiceProfile& voice) {
    const std::optional<QString> file = LibraryFiles::location(store_.library(), voice.reference);
    if (!file) {
        store_.showAlert(QStringLiteral("The path “%1” lies outside the library folder.").arg(voice.reference));
    } else if (auto error = playOrToggle(*preview_, *file)) {
        store_.showAlert(*error);
    }
}

void VoicesScreen::useInStudio(const VoiceProfile& voice) {
    // The project gets its new voice before the page changes and the audio is loaded, so both
    // later steps work with the new choice. Only the id is captured, not the whole profile.
    store_.mutateProject([id = voice.id](VoiceProject& project) { project.voiceID = id; });
    store_.setPage(AppPage::studio);
    store_.loadSelectedAudio(false);
}

void VoicesScreen::askToRemove(const VoiceProfile& voice) {
    // Set before the box opens, since the callback reads the voice from here rather than from the
    // argument, whose lifetime ends with the caller.
    removal_ = voice;
    confirmation_ = confirmTrash(this, QStringLiteral("Move %1 to Trash? Earlier generated takes will be kept.")
                                           .arg(voice.name),
                                 {}, [this](bool confirmed) {
                                     if (confirmed && removal_) store_.removeVoice(removal_->id);
                                     // Cleared for either answer, so no voice stays marked for
                                     // removal after the box closes.
                                     removal_.reset();
                                 });
}

// The page is kept between visits; each visit starts at the top with the player empty and no pending confirmation.
void VoicesScreen::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They are no new visit, so scroll position, player and confirmation are kept.
    if (!event->spontaneous()) {
        // Rejecting counts as cancelled and runs the callback that clears removal_. The QPointer
        // turns null if the box has been deleted, so the test also covers an earlier box that is
        // gone.
        if (confirmation_) confirmation_->reject();
        preview_->clear();
        scroll_->verticalScrollBar()->setValue(0);
        // The cards are laid out again only if restart() asks for it.
        if (batches_->restart()) refresh();
    }
    QWidget::showEvent(event);
}

