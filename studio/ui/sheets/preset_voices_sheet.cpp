/*
 * Shows the presets of the chosen language as cards in two columns and applies one to the project.
 * A segment's index becomes a tag in filter_, and showCards() rebuilds the grid from the presets
 * with that tag. A card's button writes its delivery through the store and then clears the store's
 * visibility flag, which is also all that reject() and the footer do.
 */
#include "ui/sheets/preset_voices_sheet.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>

#include "model/preset_voice.h"
#include "store/studio_store.h"
#include "ui/kit/column_scroll_area.h"
#include "ui/kit/divider.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"
#include "ui/sheets/note_footer.h"
#include "ui/sheets/preset_voice_card.h"

namespace {

// The order must match the titles given to the segments in header(): index 1 is both "MM" and the
// Myanmar title. An index past the last entry would make at() throw.
const std::array<QString, 3> kFilters = {QStringLiteral("ALL"), QStringLiteral("MM"), QStringLiteral("EN")};

}  // namespace

PresetVoicesSheet::PresetVoicesSheet(StudioStore& store, QWidget* parent)
    : Sheet(parent),
      store_(store),
      segments_(new SegmentedControl),
      grid_(new QGridLayout),
      footer_(new NoteFooter(store.tr(L10n::Key::applyPresetPrompt), store.tr(L10n::Key::close),
                             [this] { reject(); })) {
    setWindowTitle(store_.tr(L10n::Key::curatedPresets));
    auto* cards = new QWidget;
    auto* cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 6, 0);
    grid_->setHorizontalSpacing(14);
    grid_->setVerticalSpacing(14);
    // Equal stretch gives both columns the same share of the width.
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, 1);
    cardColumn->addLayout(grid_);
    // Takes the height left over, so that a short selection stays at the top.
    cardColumn->addStretch();
    QScrollArea* scroller = columnScrollArea(cards);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(14);
    column->addWidget(header());
    column->addWidget(scroller, 1);
    column->addWidget(new Divider(Qt::Horizontal));
    column->addWidget(footer_);

    connect(segments_, &SegmentedControl::activated, this, [this](int index) {
        filter_ = kFilters.at(size_t(index));
        showCards();
    });
    // The size does not follow the number of cards; a longer selection scrolls.
    setFixedSize(660, 540);
    // The first filling uses the initial filter "ALL", which agrees with segment 0 selected in
    // header().
    showCards();
}

QWidget* PresetVoicesSheet::header() {
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(new SymbolView(QStringLiteral("sparkles.rectangle.stack.fill"), 16,
                                    ThemeColor(NamedColor::presetBlue)));
    title->addWidget(styledLabel(store_.tr(L10n::Key::curatedPresets), TextStyle::headline));
    title->addStretch();
    QLabel* subtitle = styledLabel(QStringLiteral("Pre-tuned character delivery styles for documentaries, audiobooks, "
                                                 "tech reviews, and vlogs."),
                                  TextStyle::caption, NamedColor::secondary);
    subtitle->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addLayout(title);
    texts->addWidget(subtitle);

    segments_->setItems({QStringLiteral("All Voices"), QStringLiteral("🇲🇲 Myanmar"), QStringLiteral("🇬🇧 English")});
    segments_->setSelectedIndex(0);
    // Three titles with flags share 220 points.
    for (int i = 0; i < segments_->count(); ++i) segments_->segment(i)->setFont(TextStyle::subheadline.font());
    segments_->setAccessibleName(QStringLiteral("Language"));
    segments_->setFixedWidth(220);

    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addLayout(texts, 1);
    row->addWidget(segments_, 0, Qt::AlignVCenter);
    return header;
}

void PresetVoicesSheet::showCards() {
    // Deleting a card also takes it out of the grid. The list has to be emptied right after, or
    // the next call would delete the same pointers again.
    qDeleteAll(cards_);
    cards_.clear();
    const std::vector<PresetVoice> presets = PresetVoice::presetsTagged(filter_);
    for (size_t i = 0; i < presets.size(); ++i) {
        auto* card = new PresetVoiceCard(presets[i]);
        connect(card->applyButton(), &QPushButton::clicked, this,
                [this, delivery = presets[i].sampleDelivery] {
                    store_.mutateProject([&](VoiceProject& p) { p.delivery = delivery; });
                    store_.setPresetsVisible(false);
                });
        // Fills row by row: cards 0, 1 and 2 go to row 0 column 0, row 0 column 1 and row 1 column
        // 0.
        grid_->addWidget(card, int(i / 2), int(i % 2));
        cards_.append(card);
    }
}

void PresetVoicesSheet::reject() { store_.setPresetsVisible(false); }
