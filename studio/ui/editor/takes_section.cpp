/*
 * Shows the takes of the store's current segment and keeps their rows in step with the store and
 * the player. A refresh first chooses between placeholder and list, then rebuilds the rows if the
 * take ids or their order changed, and at last writes each take's state into its row. The ids of
 * the built rows are kept beside the rows, and the two lists must change together.
 */
#include "ui/editor/takes_section.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "store/library_files.h"
#include "store/studio_store.h"
#include "ui/editor/voice_column_take_row.h"
#include "ui/editor/voice_column_widgets.h"
#include "ui/kit/lazy_refresh.h"

namespace {

constexpr int kTextLines = 4;

}  // namespace

TakesSection::TakesSection(StudioStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      placeholder_(VoiceColumnWidgets::text(QStringLiteral("Generated takes will appear here and under each segment."),
                                        TextStyle::caption, NamedColor::secondary, true)),
      list_(new QWidget),
      header_(VoiceColumnWidgets::text({}, TextStyle::caption.weighted(QFont::DemiBold), NamedColor::primary)),
      history_(VoiceColumnWidgets::link({}, TextStyle::caption)),
      rowsLayout_(new QVBoxLayout),
      selectedText_(VoiceColumnWidgets::text({}, TextStyle::caption2, NamedColor::secondary, true)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(placeholder_);
    column->addWidget(list_);
    auto* listColumn = new QVBoxLayout(list_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(8);
    listColumn->addLayout(VoiceColumnWidgets::spread(header_, history_));
    rowsLayout_->setSpacing(4);
    listColumn->addLayout(rowsLayout_);
    selectedText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Caps the text at four lines: with a line spacing of 15 pixels the label stops at 60, and a
    // longer text is cut off there.
    selectedText_->setMaximumHeight(kTextLines * selectedText_->fontMetrics().lineSpacing());
    selectedText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    listColumn->addWidget(selectedText_);

    connect(history_, &QPushButton::clicked, this, [this] { store_.setPage(AppPage::history); });
    // The column refreshes the section on the store's changes; the player's come here, held back while it is hidden.
    auto* playerRefresh = new LazyRefresh(*this, LazyRefresh::Hold::whileAncestorHides, [this] { refresh(); });
    // A row counts as playing only if the player runs and holds that take's file, so a change of
    // either one has to refresh.
    connect(&store_.player(), &AudioPlayer::isPlayingChanged, playerRefresh, &LazyRefresh::now);
    connect(&store_.player(), &AudioPlayer::loadedURLChanged, playerRefresh, &LazyRefresh::now);
}

void TakesSection::refresh() {
    const Segment* segment = store_.segment();
    const bool listed = segment && !segment->takes.empty();
    placeholder_->setVisible(!listed);
    list_->setVisible(listed);
    // Leaving here keeps the hidden rows and their ids, and the next refresh with takes compares
    // against them.
    if (!listed) return;
    header_->setText(QStringLiteral("Segment Takes · %1").arg(segment->takes.size()));
    history_->setText(store_.tr(L10n::Key::allHistory));

    std::vector<QUuid> newestFirst;
    for (auto take = segment->takes.rbegin(); take != segment->takes.rend(); ++take) newestFirst.push_back(take->id);
    // Rebuilding only on a changed list lets a play, pause or selection reuse the rows.
    if (newestFirst != rowTakes_) rebuildRows(newestFirst);
    const AudioPlayer& player = store_.player();
    const int count = int(segment->takes.size());
    for (int i = 0; i < count; ++i) {
        // Takes are stored oldest first. Of three takes, row 0 shows takes[2] as number 3 and row
        // 2 shows takes[0] as number 1.
        const AudioTake& take = segment->takes[size_t(count - 1 - i)];
        const bool playing = player.isPlaying() && player.loadedURL() == LibraryFiles::location(store_.library(), take.path);
        rows_[size_t(i)]->showTake(take, count - i, segment->selectedTakeID == take.id, playing);
    }
    const std::optional<AudioTake> selected = segment->selectedTake();
    selectedText_->setVisible(selected.has_value());
    if (selected) selectedText_->setText(selected->text);
}

// Rows go later: the click that changed the list may still be running in one of them.
void TakesSection::rebuildRows(const std::vector<QUuid>& takes) {
    for (VoiceColumnTakeRow* row : rows_) {
        // Deletion waits for the event loop, so the old row is hidden now to keep it from standing
        // beside the new ones.
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    for (const QUuid& take : takes) {
        auto* row = new VoiceColumnTakeRow(store_, take);
        rowsLayout_->addWidget(row);
        rows_.push_back(row);
    }
    rowTakes_ = takes;
}
