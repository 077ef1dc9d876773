#include "ui/editor/segment_takes_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/safe_file_name.h"
#include "model/voice_project.h"
#include "store/library_files.h"
#include "store/studio_store.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/ordered_layout.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/take_export.h"

namespace {

const Segment* findSegment(const StudioStore& store, const QUuid& id) {
    const VoiceProject* project = store.project();
    if (!project) return nullptr;
    for (const Segment& s : project->segments) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

}  // namespace

SegmentTakesStrip::SegmentTakesStrip(StudioStore& store, ViewPlatform platform, const QUuid& segmentID,
                                     QWidget* parent)
    : QWidget(parent), store_(store), platform_(std::move(platform)), segmentID_(segmentID),
      header_(styledLabel({}, systemFont(11, QFont::DemiBold), NamedColor::secondary)), list_(new QVBoxLayout),
      refresh_(new LazyRefresh(*this, LazyRefresh::Hold::whileAncestorHides, [this] { refresh(); })),
      rows_({.key = [](const Shown& shown) { return shown.take.id; },
             .make = [this](const Shown& shown) { return makeRow(shown); }}) {
    setObjectName(QStringLiteral("takesStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new SymbolView(QStringLiteral("clock.arrow.circlepath"), 11, NamedColor::secondary));
    header_->setObjectName(QStringLiteral("header"));
    header->addWidget(header_);
    header->addWidget(styledLabel(QStringLiteral("· All generated takes are kept"), systemFont(10), NamedColor::tertiary));
    header->addStretch();
    QPushButton* history = linkButton(QStringLiteral("Full History"), systemFont(10, QFont::Medium));
    history->setIcon(symbolIcon(QStringLiteral("arrow.right"), NamedColor::brand));
    history->setIconSize({10, 10});
    // The arrow follows the text, as a button laid out right to left places its icon.
    history->setLayoutDirection(Qt::RightToLeft);
    history->setObjectName(QStringLiteral("fullHistory"));
    connect(history, &QPushButton::clicked, this, [this] { store_.setPage(AppPage::history); });
    header->addWidget(history);
    column->addLayout(header);
    list_->setSpacing(4);
    column->addLayout(list_);
    column->addStretch();
    connect(&store_, &StudioStore::workspaceChanged, refresh_, &LazyRefresh::request);
    connect(&store_.player(), &AudioPlayer::isPlayingChanged, refresh_, &LazyRefresh::request);
    connect(&store_.player(), &AudioPlayer::loadedURLChanged, refresh_, &LazyRefresh::request);
    refresh();
}

std::optional<QString> SegmentTakesStrip::fileOf(const AudioTake& take) const {
    return LibraryFiles::location(store_.library(), take.path);
}

void SegmentTakesStrip::refresh() {
    const Segment* segment = findSegment(store_, segmentID_);
    const QList<AudioTake> takes = segment ? segment->takes : QList<AudioTake>{};
    const AudioPlayer& player = store_.player();
    std::vector<Shown> shown;
    for (int n = int(takes.size()); n >= 1; --n) {
        const AudioTake& take = takes[n - 1];
        const TakeRowState state{n, n == int(takes.size()), segment->selectedTakeID == take.id,
                                 player.isPlaying() && player.loadedURL() == fileOf(take)};
        shown.push_back({take, state, store_.voiceName(take.voiceID)});
    }
    setVisible(!takes.empty());
    segmentName_ = segment ? segment->name : QString();
    header_->setText(QStringLiteral("Take History (%1)").arg(takes.size()));
    const std::vector<TakeRow*> rows = rows_.show(shown);
    placeInOrder(*list_, 0, {rows.begin(), rows.end()});
}

TakeRow* SegmentTakesStrip::makeRow(const Shown& shown) {
    auto* row = new TakeRow(store_, shown.take, shown.state);
    const AudioTake& take = shown.take;
    const bool active = shown.state.active;
    const int number = shown.state.number;
    connect(row, &TakeRow::playPressed, this, [this, take, active] { play(take, active); });
    connect(row, &TakeRow::starPressed, this, [this, take] { store_.toggleFavorite(take.id); });
    connect(row, &TakeRow::usePressed, this, [this, take] { choose(take, false); });
    connect(row, &TakeRow::setActiveChosen, this, [this, take] { choose(take, false); });
    connect(row, &TakeRow::playFromStartChosen, this, [this, take] { choose(take, true); });
    connect(row, &TakeRow::restoreChosen, this, [this, take] { store_.restoreTake(take, segmentID_); });
    connect(row, &TakeRow::exportChosen, this,
            [this, take, number](const QString& format) { exportTake(take, number, format); });
    connect(row, &TakeRow::revealChosen, this, [this, take] {
        if (const std::optional<QString> file = fileOf(take)) store_.platform().services->reveal(*file);
    });
    connect(row, &TakeRow::trashChosen, this, [this, take] { trash(take); });
    return row;
}

void SegmentTakesStrip::play(const AudioTake& take, bool active) {
    AudioPlayer& player = store_.player();
    const std::optional<QString> file = fileOf(take);
    if (active && player.loadedURL() == file) {
        player.toggle();
        return;
    }
    store_.selectSegment(segmentID_);
    if (active && player.loadedURL() == file) {
        player.toggle();
    } else {
        store_.selectTake(take.id, true);
    }
}

void SegmentTakesStrip::choose(const AudioTake& take, bool autoplay) {
    store_.selectSegment(segmentID_);
    store_.selectTake(take.id, autoplay);
}

void SegmentTakesStrip::exportTake(const AudioTake& take, int number, const QString& format) {
    const QString numeral = QString::number(number);
    const QString file =
        safeFileName(QStringLiteral("%1-Take-%2").arg(segmentName_, numeral)) + u'.' + format.toLower();
    const QString name = QStringLiteral("%1 Take %2").arg(segmentName_, numeral);
    TakeExport::run(store_, *platform_.filePanels, this, take, name, file, format);
}

void SegmentTakesStrip::trash(const AudioTake& take) {
    const Alert confirmation{
        .message = QStringLiteral("Move this take to the Trash?"),
        .informativeText = QStringLiteral("Only this audio take is removed. Your script and other takes are kept."),
        .buttons = {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")},
        .defaultButton = 1,
        .cancelButton = 1,
    };
    // The store and the take's id outlive a strip that is rebuilt while the question is open.
    platform_.dialogs->open(this, confirmation, [&store = store_, id = take.id](int chosen) {
        if (chosen == 0) store.deleteTake(id);
    });
}
