/*
 * The constructor builds the page once, through helpers that each make one part and keep pointers
 * to whatever changes later. From then on refresh re-reads the store and brings those parts up to
 * date, set off by five store signals through one LazyRefresh. Segment cards are held twice, by id
 * in cards_ and by place in cardList_, and refreshCards keeps the two in step. The inspector and
 * the playback bar come from the factories in panels_, and the playback bar is made anew when the
 * selected segment changes.
 */
#include "ui/editor/studio_editor.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "model/voice_job.h"
#include "model/voice_project.h"
#include "store/studio_store.h"
#include "ui/editor/generation_bar.h"
#include "ui/editor/generation_card.h"
#include "ui/editor/playback_bar.h"
#include "ui/editor/project_counts.h"
#include "ui/editor/segment_editor.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/heading_label.h"
#include "ui/kit/column_scroll_area.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/limited_text_edit.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/reveal.h"
#include "ui/kit/spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/symbol_view.h"

namespace {

const Reveal::Motion kCardMotion{350, QEasingCurve::InOutQuad};
const Reveal::Motion kPlayerToggleMotion{200, QEasingCurve::InOutQuad};

// Only the thin side is fixed; the layout decides the length.
QWidget* rule(Qt::Orientation orientation) {
    auto* line = new CardFrame({0, NamedColor::separator, std::nullopt});
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
    } else {
        line->setFixedWidth(1);
    }
    return line;
}

}  // namespace

// The helpers assign members that have no initial value, such as cardBox_, notice_ and playback_.
// refresh uses them all, so it may only be called at the end.
StudioEditor::StudioEditor(StudioStore& store, ViewPlatform platform, EditorPanels panels, QWidget* parent)
    : QWidget(parent), store_(store), platform_(std::move(platform)), panels_(std::move(panels)),
      overline_(styledLabel({}, systemFont(10, QFont::Medium).tracked(2), NamedColor::secondary)),
      import_(smallButton({}, QStringLiteral("doc.badge.plus"))),
      dialogue_(smallButton({}, QStringLiteral("person.2.wave.2"))), cardList_(new QVBoxLayout) {
    setObjectName(QStringLiteral("studioEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(generationCard());
    auto* main = new QHBoxLayout;
    main->setSpacing(0);
    main->addWidget(scriptColumn(), 1);
    main->addWidget(rule(Qt::Vertical));
    main->addWidget(inspectorColumn());
    column->addLayout(main, 1);
    column->addWidget(rule(Qt::Horizontal));
    auto* bar = new GenerationBar(store_);
    column->addWidget(bar);
    column->addWidget(playbackSlot());
    // The motion has to be set before the refresh that shows or hides the slot.
    connect(bar, &GenerationBar::playerToggled, this, [this] { playbackReveal_->setNextMotion(kPlayerToggleMotion); });
    auto* refresh = new LazyRefresh(*this, LazyRefresh::Hold::whileHidden, [this] { this->refresh(); });
    // The list deduces a single type, so a signal with another signature needs its own connect.
    for (const auto signal : {&StudioStore::workspaceChanged, &StudioStore::engineReadyChanged,
                              &StudioStore::engineCheckingChanged, &StudioStore::engineMessageChanged,
                              &StudioStore::showPlaybackBarChanged}) {
        connect(&store_, signal, refresh, &LazyRefresh::request);
    }
    this->refresh();
}

QList<SegmentEditor*> StudioEditor::cards() const {
    QList<SegmentEditor*> list;
    // The cast holds because refreshCards is the only place that fills cardList_, and it adds
    // nothing but SegmentEditor widgets. A spacer or another widget in this layout would break it.
    for (int i = 0; i < cardList_->count(); ++i) list << static_cast<SegmentEditor*>(cardList_->itemAt(i)->widget());
    return list;
}

QWidget* StudioEditor::generationCard() {
    auto* box = new QWidget;
    // The box around the reveal exists for its margins, which refreshGenerationCard changes as
    // jobs come and go.
    cardBox_ = new QHBoxLayout(box);
    cardReveal_ = new Reveal(new GenerationCard(store_, store_.live()), Reveal::Edge::top, kCardMotion);
    cardReveal_->setObjectName(QStringLiteral("generationReveal"));
    cardBox_->addWidget(cardReveal_);
    return box;
}

QWidget* StudioEditor::scriptColumn() {
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(26, 26, 26, 26);
    stack->setSpacing(20);
    stack->addLayout(headerRow());
    stack->addWidget(engineNotice());
    cardList_->setSpacing(20);
    stack->addLayout(cardList_);
    QPushButton* add = linkButton(store_.tr(L10n::Key::addSegment), TextStyle::callout.weighted(QFont::Medium));
    add->setObjectName(QStringLiteral("addSegmentLink"));
    add->setIcon(symbolIcon(QStringLiteral("plus.circle"), QPalette::ButtonText));
    connect(add, &QPushButton::clicked, this, &StudioEditor::addSegment);
    stack->addWidget(add, 0, Qt::AlignLeft);
    // Takes up the spare height, so that a few cards stay at the top of the column.
    stack->addStretch();

    scroll_ = columnScrollArea(content);
    scroll_->setObjectName(QStringLiteral("scriptColumn"));
    return scroll_;
}

QLayout* StudioEditor::headerRow() {
    auto* texts = new QVBoxLayout;
    texts->setSpacing(7);
    overline_->setObjectName(QStringLiteral("overline"));
    texts->addWidget(overline_);
    // The title and subtitle wrap, so that a long translation never widens the column past the tools.
    texts->addWidget(headingLabel(store_.tr(L10n::Key::storyTitle), systemFont(25, QFont::DemiBold)));
    texts->addWidget(headingLabel(store_.tr(L10n::Key::storySubtitle), TextStyle::callout, NamedColor::secondary));

    import_->setObjectName(QStringLiteral("import"));
    connect(import_, &QPushButton::clicked, this, &StudioEditor::importDocument);
    dialogue_->setObjectName(QStringLiteral("dialogue"));
    connect(dialogue_, &QPushButton::clicked, this, [this] { store_.parseDialogueIntoSegments(); });
    auto* add = new PillButton({.accent = std::nullopt, .isProminent = true});
    add->setObjectName(QStringLiteral("addSegment"));
    add->addSymbol(QStringLiteral("plus"), 11);
    add->addText(store_.tr(L10n::Key::addSegment));
    connect(add, &QPushButton::clicked, this, &StudioEditor::addSegment);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 3);
    row->setSpacing(8);
    // The texts take all spare width, which keeps the buttons at the right edge.
    row->addLayout(texts, 1);
    row->addSpacing(16);
    row->addWidget(import_, 0, Qt::AlignBottom);
    row->addWidget(dialogue_, 0, Qt::AlignBottom);
    row->addWidget(add, 0, Qt::AlignBottom);
    return row;
}

QWidget* StudioEditor::engineNotice() {
    notice_ = new CardFrame({8, NamedColor::quaternaryFill, std::nullopt});
    notice_->setObjectName(QStringLiteral("engineNotice"));
    noticeSpinner_ = new Spinner(12);
    noticeWarning_ = new SymbolView(QStringLiteral("exclamationmark.triangle"), 12, NamedColor::orange);
    noticeText_ = styledLabel({}, TextStyle::caption);
    noticeText_->setObjectName(QStringLiteral("engineMessage"));
    noticeText_->setWordWrap(true);
    noticeText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* row = new QHBoxLayout(notice_);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    // Spinner and warning share this place: refresh shows one and hides the other, depending on
    // whether the engine is being checked.
    row->addWidget(noticeSpinner_, 0, Qt::AlignTop);
    row->addWidget(noticeWarning_, 0, Qt::AlignTop);
    row->addWidget(noticeText_, 1);
    return notice_;
}

QWidget* StudioEditor::inspectorColumn() {
    // Without an inspector factory an empty widget fills the column, so inspector_ is valid either
    // way and the script column keeps its width.
    inspector_ = panels_.inspector ? panels_.inspector(store_, platform_) : new QWidget;
    inspector_->setObjectName(QStringLiteral("inspector"));
    inspector_->setFixedWidth(290);
    return inspector_;
}

QWidget* StudioEditor::playbackSlot() {
    playback_ = new QWidget;
    playback_->setObjectName(QStringLiteral("playbackSlot"));
    playbackArea_ = new QVBoxLayout(playback_);
    playbackArea_->setContentsMargins(0, 0, 0, 0);
    playbackArea_->setSpacing(0);
    // The line lies inside the slot, so it comes and goes with the bar, which rebuildPlaybackBar
    // adds below it.
    playbackArea_->addWidget(rule(Qt::Horizontal));
    // Only the toggle and the bar's own hide button move the bar; any other change of the store shows or hides it at once.
    playbackReveal_ = new Reveal(playback_, Reveal::Edge::bottom, {});
    playbackReveal_->setObjectName(QStringLiteral("playbackReveal"));
    return playbackReveal_;
}

// The page is kept between visits; each visit starts with its columns at the top, as a page built anew would.
void StudioEditor::showEvent(QShowEvent* event) {
    // A spontaneous show event comes from the window system, for instance when a minimised window
    // is restored. That is no new visit, so the scroll positions stay.
    if (!event->spontaneous()) {
        scroll_->verticalScrollBar()->setValue(0);
        // The inspector may be any widget; it is scrolled back only if it is itself a scroll area.
        if (auto* inspector = qobject_cast<QAbstractScrollArea*>(inspector_)) inspector->verticalScrollBar()->setValue(0);
    }
    QWidget::showEvent(event);
}

void StudioEditor::importDocument() {
    FilePanelRequest request;
    request.message = QStringLiteral("Import");
    request.prompt = QStringLiteral("Import");
    request.nameFilters = {QStringLiteral("Text (*.txt *.md *.srt)")};
    // The answer arrives in the callback; without a path nothing is imported.
    platform_.filePanels->show(this, request, [this](std::optional<QString> path) {
        if (path) store_.importDocument(*path);
    });
}

// The new card is made at once and placed once the event loop turns.
void StudioEditor::addSegment() {
    const VoiceProject* project = store_.project();
    // The count tells whether the store really added a segment. With 3 before and 3 after, the
    // method stops; with 4, the last one is taken as the new one.
    const size_t before = project ? project->segments.size() : 0;
    store_.addSegment();
    // Fetched again, because the earlier pointer need not outlast the change to the store.
    project = store_.project();
    if (!project || project->segments.size() <= before) return;
    // Does not wait for the requested refresh, so that the card is already in cards_ when the
    // timer fires.
    refreshCards();
    // Captures the id and not the card, which may be gone by then; the lookup then gives null.
    // With this as the context, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this, added = project->segments.back().id] {
        SegmentEditor* card = cards_.value(added);
        if (!card) return;
        // The scroll area resizes its content on a pending layout request; it must have happened first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        scroll_->ensureWidgetVisible(card);
        card->scriptEditor()->setFocus(Qt::OtherFocusReason);
    });
}

void StudioEditor::refresh() {
    refreshGenerationCard();
    const ProjectCounts counts = ProjectCounts::of(store_.project());
    overline_->setText(QStringLiteral("SCRIPT / %1 SEGMENTS · %2 TAKES SAVED").arg(counts.segments).arg(counts.takes));
    // These two labels are set on each refresh and so follow a change of language, unlike the
    // texts set while the page is built.
    const bool burmese = store_.workspace().effectiveLanguage() == QLatin1String("my");
    import_->setText(burmese ? QStringLiteral("ဖိုင်သွင်းမည်") : QStringLiteral("Import…"));
    dialogue_->setText(burmese ? QStringLiteral("စကားပြောခန်းခွဲမည်") : QStringLiteral("Dialogue"));
    notice_->setVisible(!store_.engineReady());
    noticeSpinner_->setVisible(store_.engineChecking());
    noticeWarning_->setVisible(!store_.engineChecking());
    noticeText_->setText(store_.engineMessage());
    refreshCards();
    refreshPlaybackBar();
}

// The card shows and hides itself; a job taking over from another brings it in anew.
void StudioEditor::refreshGenerationCard() {
    const VoiceJob* job = store_.runningJob();
    // The top margin is there only during a job, so an idle page has no gap above the script.
    cardBox_->setContentsMargins(26, job ? 14 : 0, 26, 0);
    const std::optional<QUuid> running = job ? std::optional(job->id) : std::nullopt;
    // Replays only when one job directly follows another, A then B. From none to A, or from A to
    // none, the ids are not both present and the card's own showing and hiding is enough.
    if (running && revealedJob_ && running != revealedJob_) cardReveal_->replay();
    revealedJob_ = running;
}

// Cards of segments still there stay; only missing ones are made, gone ones dropped, and the order mended.
void StudioEditor::refreshCards() {
    const VoiceProject* project = store_.project();
    // Without a project the total is 0, so every card is dropped below.
    const int total = project ? int(project->segments.size()) : 0;
    QHash<QUuid, SegmentEditor*> kept;
    QList<SegmentEditor*> order;
    for (int i = 0; i < total; ++i) {
        const Segment& segment = project->segments[size_t(i)];
        // Taking each card out leaves only the gone ones in cards_. With cards A, B, C and
        // segments C, A, D, the loop takes C and A, makes D and leaves B to be dropped.
        SegmentEditor* card = cards_.take(segment.id);
        if (card) {
            card->setPosition(i, total);
        } else {
            card = new SegmentEditor(store_, platform_, segment, i, total);
        }
        kept.insert(segment.id, card);
        order << card;
    }
    for (SegmentEditor* gone : std::as_const(cards_)) {
        // Deletion waits for the event loop, since the change may have started in a handler of the
        // card itself; hiding takes it out of sight at once.
        gone->hide();
        gone->deleteLater();
    }
    cards_ = kept;
    // If the list already matches, the layout is left alone.
    if (order == cards()) return;
    // Removal from a layout neither hides nor reparents a widget, so a card being typed in keeps
    // its focus. For a new card, not yet in the list, it does nothing.
    for (SegmentEditor* card : order) cardList_->removeWidget(card);
    for (SegmentEditor* card : order) cardList_->addWidget(card);
}

// The bar is made before the slot shows, so that the slot comes in with it.
void StudioEditor::refreshPlaybackBar() {
    // While the bar is hidden a change of selection is not followed; the next time it shows, the
    // ids are compared and the bar is remade if needed.
    if (store_.showPlaybackBar() && panels_.playbackBar) rebuildPlaybackBar();
    playback_->setVisible(store_.showPlaybackBar());
}

void StudioEditor::rebuildPlaybackBar() {
    const Segment* segment = store_.segment();
    const std::optional<QUuid> selected = segment ? std::optional(segment->id) : std::nullopt;
    // The pointer is tested as well because at first both ids are empty when no segment is
    // selected, and they would match although no bar exists yet.
    if (playbackBar_ && selected == playbackSegment_) return;
    delete playbackBar_;
    playbackBar_ = panels_.playbackBar(store_, store_.player(), selected);
    playbackSegment_ = selected;
    playbackArea_->addWidget(playbackBar_);
    // The factory may return any widget, and only a PlaybackBar has this signal. The connection
    // goes with the old bar, so each new one is connected again.
    if (auto* bar = qobject_cast<PlaybackBar*>(playbackBar_)) {
        connect(bar, &PlaybackBar::hideChosen, this, [this] { playbackReveal_->setNextMotion(kPlayerToggleMotion); });
    }
}
