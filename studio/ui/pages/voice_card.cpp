/*
 * Lays out one voice profile as a card and forwards its buttons to callbacks given by the owner,
 * apart from revealing the file, which it does through the store. The preview player belongs to
 * the caller and is passed by reference, so several cards can listen to the same one. Each card
 * compares the player's loaded file with its own to decide which icon to show.
 */
#include "ui/pages/voice_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "audio/audio_player.h"
#include "model/duration_text.h"
#include "store/library_files.h"
#include "store/studio_store.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/verbatim_text.h"
#include "ui/pages/voice_avatar.h"

namespace {

// An empty transcript gives the grey "Sample-only" badge, and any other text the brand-coloured
// "Transcript aligned" one. Only emptiness is tested; the transcript is not compared with the
// recording.
CapsuleBadge* transcriptBadge(const QString& transcript) {
    const bool aligned = !transcript.isEmpty();
    auto* badge = new CapsuleBadge(aligned ? BadgeLook{systemFont(9, QFont::Medium), {6, 2, 6, 2},
                                                       {NamedColor::brand, 0.12}, NamedColor::brand}
                                           : BadgeLook{systemFont(9), {6, 2, 6, 2}, {NamedColor::secondary, 0.1},
                                                       NamedColor::secondary});
    badge->setText(aligned ? QStringLiteral("Transcript aligned") : QStringLiteral("Sample-only"));
    badge->setObjectName(QStringLiteral("transcriptBadge"));
    return badge;
}

}  // namespace

// Works on its own copy of the profile, so later changes in the workspace do not reach an existing
// card. The file location is resolved once here and stays empty when the reference has no valid
// place in the library.
VoiceCard::VoiceCard(StudioStore& store, const VoiceProfile& voice, AudioPlayer& preview, Actions actions,
                     QWidget* parent)
    : CardFrame({}, parent),
      store_(store),
      voice_(voice),
      player_(preview),
      file_(LibraryFiles::location(store.library(), voice.reference)),
      preview_(new QPushButton),
      use_(new QPushButton(Verbatim::actionText(store.tr(L10n::Key::useInStudio)))),
      menu_(new QMenu(this)) {
    preview_->setAccessibleName(QStringLiteral("Preview ") + voice.name);
    preview_->setObjectName(QStringLiteral("preview"));
    QAction* reveal = menu_->addAction(Verbatim::actionText(store.tr(L10n::Key::showInFinder)));
    connect(reveal, &QAction::triggered, this, [this] {
        // Without a resolved location the menu entry does nothing.
        if (file_) store_.platform().services->reveal(*file_);
    });
    connect(menu_->addAction(Verbatim::actionText(store.tr(L10n::Key::moveToTrash))), &QAction::triggered, this,
            actions.trash);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(18);
    row->addWidget(new VoiceAvatar(voice.name));
    // The stretch of 1 gives the spare width to the text, which keeps the buttons at the right
    // edge.
    row->addWidget(details(), 1);
    row->addWidget(preview_);
    row->addWidget(use_);
    row->addWidget(menuButton(menu_, 24, 14, QStringLiteral("More actions")));

    connect(preview_, &QPushButton::clicked, this, actions.preview);
    connect(use_, &QPushButton::clicked, this, actions.useInStudio);
    // Both signals matter: playback may start or stop on the same file, or the player may move on
    // to another card's file.
    connect(&player_, &AudioPlayer::isPlayingChanged, this, &VoiceCard::showPreview);
    connect(&player_, &AudioPlayer::loadedURLChanged, this, &VoiceCard::showPreview);
    showPreview();
}

bool VoiceCard::isOptimalLength(double seconds) { return seconds >= 10 && seconds <= 30; }

// Runs inside the constructor and reads voice_, which is initialised by then. The returned widget
// has no parent until the row layout takes it.
QWidget* VoiceCard::details() {
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    QLabel* name = wrappedLabel(voice_.name, TextStyle::headline);
    title->addWidget(name);
    title->addWidget(transcriptBadge(voice_.transcript));
    title->addStretch();
    column->addLayout(title);
    auto* facts = new QHBoxLayout;
    facts->setSpacing(8);
    facts->addWidget(styledLabel(durationLabel(voice_.duration) + QStringLiteral(" reference"), TextStyle::caption,
                                 NamedColor::secondary));
    // A reference of 10 seconds gets this label, one of 9.9 seconds does not.
    if (isOptimalLength(voice_.duration)) {
        QLabel* optimal = styledLabel(QStringLiteral("· Optimal length"), TextStyle::caption2, NamedColor::green);
        optimal->setObjectName(QStringLiteral("optimalLength"));
        facts->addWidget(optimal);
    }
    facts->addWidget(styledLabel(QStringLiteral("· Private on this computer"), TextStyle::caption2,
                                 NamedColor::tertiary));
    facts->addStretch();
    column->addLayout(facts);
    return widget;
}

void VoiceCard::showPreview() {
    // All three conditions must hold. Testing file_ first keeps a card without a file from ever
    // showing "pause", and the comparison keeps it at "play" while another card's recording runs.
    const bool playing = file_ && player_.loadedURL() == file_ && player_.isPlaying();
    const QString symbol = playing ? QStringLiteral("pause") : QStringLiteral("play");
    preview_->setIcon(symbolIcon(symbol, QPalette::ButtonText));
    // An icon cannot be asked for its symbol name, so the name is kept as a property as well.
    preview_->setProperty("symbol", symbol);
}
