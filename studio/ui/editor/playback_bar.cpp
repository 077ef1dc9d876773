/*
 * Two paths keep the bar up to date. Store changes go through a LazyRefresh to refresh, which
 * finds the segment, decides which controls are usable and ends in refreshPlayer. Signals of the
 * player go straight to refreshPlayer, which updates the symbol, speed, time and slider. The play
 * button, speed menu and slider act on the player directly and store nothing in the project.
 */
#include "ui/editor/playback_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <array>

#include "model/duration_text.h"
#include "store/studio_store.h"
#include "ui/editor/take_navigator.h"
#include "ui/editor/waveform_canvas.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/font_role.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/foreground.h"
#include "ui/kit/menu_picker.h"
#include "ui/kit/round_symbol_button.h"
#include "ui/kit/stepped_slider.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/verbatim_text.h"

namespace {

// Rates and titles share their index, so they change together. All four rates are exact in binary,
// which lets refreshPlayer find the player's rate by plain equality.
constexpr std::array<float, 4> kRates = {0.75f, 1.0f, 1.25f, 1.5f};
const QStringList kRateTitles = {QStringLiteral("0.75×"), QStringLiteral("1.0×"), QStringLiteral("1.25×"),
                                 QStringLiteral("1.5×")};
// The detail after the title keeps up to this width before the title gives up its own.
constexpr int kDetailWidth = 240;
// Playback positions move in milliseconds.
constexpr double kPositionStep = 0.001;

// Compares ids because selectedTake gives a take and not its place in the list. Absent when no
// take is selected or its id is not among the takes.
std::optional<int> indexOfSelectedTake(const Segment& segment) {
    const std::optional<AudioTake> active = segment.selectedTake();
    if (!active) return std::nullopt;
    for (qsizetype i = 0; i < segment.takes.size(); ++i) {
        if (segment.takes[i].id == active->id) return int(i);
    }
    return std::nullopt;
}

}  // namespace

PlaybackBar::PlaybackBar(StudioStore& store, AudioPlayer& player, std::optional<QUuid> segment, QWidget* parent)
    : QWidget(parent), store_(store), player_(player), segmentID_(segment) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(6);
    column->addWidget(buildControlRow());
    waveform_ = new WaveformCanvas(player_);
    column->addWidget(waveform_);
    // The range here is a placeholder; refreshPlayer sets the real one from the duration.
    position_ = new SteppedSlider(0, 0.1, kPositionStep);
    position_->setAccessibleName(QStringLiteral("Audio position"));
    column->addWidget(position_);
    connect(position_, &SteppedSlider::moved, this, [this](double seconds) { player_.seek(seconds); });

    // The local variable hides the method of the same name, hence this->refresh() in the lambda
    // and below.
    auto* refresh = new LazyRefresh(*this, LazyRefresh::Hold::whileAncestorHides, [this] { this->refresh(); });
    connect(&store_, &StudioStore::workspaceChanged, refresh, &LazyRefresh::request);
    connect(&player_, &AudioPlayer::isPlayingChanged, this, &PlaybackBar::refreshPlayer);
    connect(&player_, &AudioPlayer::positionChanged, this, &PlaybackBar::refreshPlayer);
    connect(&player_, &AudioPlayer::durationChanged, this, &PlaybackBar::refreshPlayer);
    connect(&player_, &AudioPlayer::rateChanged, this, &PlaybackBar::refreshPlayer);
    // The bar is not visible yet, so this call sets the title and controls while refreshPlayer
    // returns at once; showEvent makes up for that.
    this->refresh();
}

// The title block alone has a stretch, so it takes the spare width and gives it up first when the
// bar narrows.
QWidget* PlaybackBar::buildControlRow() {
    auto* rowWidget = new QWidget;
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    play_ = new RoundSymbolButton(34);
    connect(play_, &QAbstractButton::clicked, &player_, &AudioPlayer::toggle);
    row->addWidget(play_);
    row->addWidget(buildTitleBlock(), 1);
    navigator_ = new TakeNavigator(store_);
    row->addWidget(navigator_);
    speed_ = new MenuPicker;
    speed_->setItems(kRateTitles);
    speed_->setAccessibleName(QStringLiteral("Speed"));
    speed_->setToolTip(QStringLiteral("Playback speed"));
    speed_->setFont(TextStyle::caption.font());
    // Needs an index from 0 to 3, the rows of kRateTitles, since operator[] does not check it.
    connect(speed_, &MenuPicker::activated, this, [this](int index) { player_.setRate(kRates[size_t(index)]); });
    row->addWidget(speed_);
    time_ = Verbatim::label();
    time_->setFont(TextStyle::caption.withEqualWidthDigits().font());
    setForeground(*time_, NamedColor::secondary);
    row->addWidget(time_);
    hide_ = new SymbolButton(QStringLiteral("chevron.down"), 12, ThemeColor(NamedColor::secondary), 6);
    hide_->setToolTip(QStringLiteral("Hide audio player / ဖွင့်စက် ဝှက်ရန်"));
    connect(hide_, &QAbstractButton::clicked, this, [this] {
        emit hideChosen();
        store_.setShowPlaybackBar(false);
    });
    row->addWidget(hide_);
    return rowWidget;
}

QWidget* PlaybackBar::buildTitleBlock() {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(4);
    title_ = new ElidedLabel;
    title_->setFont(TextStyle::callout.weighted(QFont::DemiBold).font());
    detail_ = new ElidedLabel;
    detail_->setFont(TextStyle::caption.font());
    setForeground(*detail_, NamedColor::secondary);
    first->addWidget(title_, 1);
    first->addWidget(detail_);
    column->addLayout(first);
    line_ = new ElidedLabel;
    line_->setFont(TextStyle::caption.font());
    setForeground(*line_, NamedColor::secondary);
    column->addWidget(line_);
    return block;
}

// Keeps the id and not a pointer, so the segment may move or vanish in the project between two
// refreshes.
void PlaybackBar::setSegment(std::optional<QUuid> segment) {
    segmentID_ = segment;
    refresh();
}

// isHidden looks at the label's own hide call, so the result is right even while the whole bar is
// off screen; isVisible would be false then.
QString PlaybackBar::titleText() const {
    return detail_->isHidden() ? title_->text() : title_->text() + u' ' + detail_->text();
}

// The player moved on while the bar was hidden.
void PlaybackBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt has marked the widget visible before it delivers this event, so refreshPlayer passes its
    // own check.
    refreshPlayer();
}

// The pointer leads into the project's list and holds only until the project changes; callers use
// it at once and do not keep it. Null without a project, without a selection or when the id is no
// longer in the project.
const Segment* PlaybackBar::segment() const {
    const VoiceProject* project = store_.project();
    if (!project || !segmentID_) return nullptr;
    for (const Segment& s : project->segments) {
        if (s.id == *segmentID_) return &s;
    }
    return nullptr;
}

void PlaybackBar::refresh() {
    const Segment* current = segment();
    const std::optional<int> takeIndex = current ? indexOfSelectedTake(*current) : std::nullopt;
    // Set before refreshTitle and the controls below, which all read it.
    takePresent_ = current && current->selectedTake();
    refreshTitle(current, takeIndex);
    // Stepping needs at least two takes and a known place among them; the check of takeIndex also
    // makes the dereference below valid.
    const bool navigate = current && current->takes.size() >= 2 && takeIndex;
    navigator_->setVisible(navigate);
    if (navigate) navigator_->showTakes(*current, *takeIndex);
    play_->setEnabled(takePresent_);
    play_->setFill(takePresent_ ? ThemeColor(NamedColor::brand) : ThemeColor(NamedColor::secondary, 0.4));
    speed_->setEnabled(takePresent_);
    position_->setVisible(takePresent_);
    refreshPlayer();
}

void PlaybackBar::refreshTitle(const Segment* current, std::optional<int> takeIndex) {
    // Without a playable take the bar shows a prompt, and the detail is hidden so that titleText
    // leaves it out.
    if (!current || !takePresent_ || !takeIndex) {
        title_->setText(store_.tr(L10n::Key::previewTake));
        detail_->hide();
        line_->setText(store_.tr(L10n::Key::previewTakePrompt));
        return;
    }
    const AudioTake& take = current->takes[size_t(*takeIndex)];
    // Index 1 of 3 takes in "Intro" reads "Take 2 of 3 · Intro". The name is joined after arg has
    // run, so a "%1" inside a name stays plain text.
    title_->setText(QStringLiteral("Take %1 of %2 · ").arg(*takeIndex + 1).arg(current->takes.size()) + current->name);
    detail_->setText(QStringLiteral("· ") + store_.voiceName(take.voiceID) + QStringLiteral(" · ") +
                     QualityInfo::rawValue(take.quality) + QStringLiteral(" · 48kHz"));
    // A hint of 180 gives a minimum of 180, one of 400 gives 240 and the label may shorten the
    // rest.
    detail_->setMinimumWidth(std::min(detail_->sizeHint().width(), kDetailWidth));
    detail_->show();
    line_->setText(take.text);
}

void PlaybackBar::refreshPlayer() {
    // Position signals keep coming during playback, so a hidden bar skips the work; showEvent
    // catches up.
    if (!isVisible()) return;
    const bool playing = player_.isPlaying();
    play_->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    play_->setAccessibleName(playing ? QStringLiteral("Pause audio") : QStringLiteral("Play audio"));
    // A rate outside the list, such as 2, gives index -1, with "2×" as the placeholder.
    const auto rate = std::find(kRates.begin(), kRates.end(), player_.rate());
    speed_->setPlaceholder(QString::number(double(player_.rate())) + QStringLiteral("×"));
    speed_->setSelectedIndex(rate == kRates.end() ? -1 : int(rate - kRates.begin()));
    time_->setText(durationLabel(player_.position()) + QStringLiteral(" / ") + durationLabel(player_.duration()));
    // With a duration of 0 the upper bound is 0.1, so the slider keeps a range that is not empty.
    // The bounds go first, so the position is set against the length of the current audio.
    position_->setBounds(0, std::max(player_.duration(), 0.1));
    position_->showValue(player_.position());
}
