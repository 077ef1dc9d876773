/*
 * One card that edits one segment. Edits go to the store by segment id, and its change signals
 * come back through a LazyRefresh to refresh. That takes a snapshot of everything the card
 * displays and calls render only if it differs from the last one. segment_ is a copy taken from
 * the snapshot, not the stored segment itself; its id ties the card to the store. keepStored
 * covers the case in which the store holds something other than what was typed.
 */
#include "ui/editor/segment_editor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "model/text_util.h"
#include "model/voice_job.h"
#include "model/voice_project.h"
#include "store/studio_store.h"
#include "ui/editor/editor_text.h"
#include "ui/editor/segment_progress_banner.h"
#include "ui/editor/segment_takes_strip.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/foreground.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/limited_line_edit.h"
#include "ui/kit/limited_text_edit.h"
#include "ui/kit/spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/transparent_base.h"
#include "ui/kit/verbatim_text.h"

namespace {

constexpr qsizetype kNameLimit = 60;
// The footer in render spells this limit out as "2,000", so both change together.
constexpr qsizetype kTextLimit = 2000;

BadgeLook chipLook(NamedColor hue) { return {systemFont(9, QFont::Bold), {4, 1, 4, 1}, {hue, 0.12}, {hue}}; }

// Fixed to English so that 1234 reads "1,234" and matches the limit written beside it, whatever
// the system's locale.
QString grouped(qint64 number) { return QLocale(QLocale::English).toString(number); }

}  // namespace

SegmentEditor::SegmentEditor(StudioStore& store, ViewPlatform platform, const Segment& segment, int index,
                             int totalSegments, QWidget* parent)
    : CardFrame({}, parent), store_(store), platform_(std::move(platform)), segment_(segment), index_(index),
      total_(totalSegments), number_(styledLabel({}, TextStyle::caption.weighted(QFont::DemiBold).withEqualWidthDigits())),
      numberBox_(new CardFrame), name_(new LimitedLineEdit(kNameLimit)),
      status_(new CardFrame), statusText_(styledLabel({}, systemFont(10, QFont::Medium))),
      jobBadge_(new CardFrame({100, ThemeColor(NamedColor::brand, 0.12), std::nullopt})), jobSpinner_(new Spinner(10)),
      jobClock_(new SymbolView(QStringLiteral("clock"), 9, NamedColor::brand)),
      jobText_(styledLabel({}, systemFont(11, QFont::DemiBold), NamedColor::brand)),
      generate_(smallButton({}, QStringLiteral("sparkles"))), menu_(new QMenu(this)),
      speedChip_(new CapsuleBadge(chipLook(NamedColor::brand))),
      pitchChip_(new CapsuleBadge(chipLook(NamedColor::purple))), editorBox_(new CardFrame),
      editor_(new LimitedTextEdit(kTextLimit)), footer_(styledLabel({}, systemFont(10), NamedColor::secondary)),
      select_(linkButton(QStringLiteral("Select segment"), TextStyle::caption)) {
    setObjectName(QStringLiteral("segmentCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    numberBox_->setFixedSize(26, 26);
    auto* numberLayout = new QHBoxLayout(numberBox_);
    numberLayout->setContentsMargins(0, 0, 0, 0);
    numberLayout->addWidget(number_, 0, Qt::AlignCenter);
    auto* badgeColumn = new QVBoxLayout;
    badgeColumn->setContentsMargins(0, 4, 0, 0);
    badgeColumn->addWidget(numberBox_);
    badgeColumn->addStretch();
    row->addLayout(badgeColumn);

    auto* content = new QVBoxLayout;
    content->setSpacing(9);
    content->addLayout(headerRow());
    content->addLayout(pauseRow());
    content->addWidget(scriptBox());
    content->addLayout(footerRow());
    // The banner and the strip get the store and the segment's id; render does not touch them.
    content->addWidget(new SegmentProgressBanner(store_, store_.live(), segment_.id));
    content->addWidget(new SegmentTakesStrip(store_, platform_, segment_.id, this));
    row->addLayout(content, 1);

    auto* refresh = new LazyRefresh(*this, LazyRefresh::Hold::whileAncestorHides, [this] { this->refresh(); });
    connect(&store_, &StudioStore::workspaceChanged, refresh, &LazyRefresh::request);
    // Whether the engine is ready decides if the generate button is enabled, so the card listens
    // to that as well.
    connect(&store_, &StudioStore::engineReadyChanged, refresh, &LazyRefresh::request);
    this->refresh();
}

// The status and the job badge sit next to each other in this row; refreshStatus shows one of them
// at a time.
QLayout* SegmentEditor::headerRow() {
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    name_->setObjectName(QStringLiteral("name"));
    name_->setPlaceholderText(QStringLiteral("Segment name"));
    name_->setFrame(false);
    name_->setFont(TextStyle::callout.weighted(QFont::DemiBold).font());
    setTransparentBase(*name_);
    // textEdited is emitted for typing but not for setText, so render can set the name without a
    // guard like syncing_.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        store_.mutateSegment(segment_.id, [&](Segment& s) { s.name = text; });
        keepStored(&Segment::name, text);
    });
    header->addWidget(name_, 1);
    statusText_->setObjectName(QStringLiteral("status"));
    auto* statusRow = new QHBoxLayout(status_);
    statusRow->setContentsMargins(7, 2, 7, 2);
    statusRow->addWidget(statusText_);
    header->addWidget(status_);
    auto* jobRow = new QHBoxLayout(jobBadge_);
    jobRow->setContentsMargins(8, 3, 8, 3);
    jobRow->setSpacing(5);
    jobRow->addWidget(jobSpinner_);
    jobRow->addWidget(jobClock_);
    jobText_->setObjectName(QStringLiteral("jobStatus"));
    jobRow->addWidget(jobText_);
    header->addWidget(jobBadge_);
    generate_->setObjectName(QStringLiteral("generate"));
    connect(generate_, &QPushButton::clicked, this, [this] { store_.generateSegment(segment_.id); });
    header->addWidget(generate_);
    // Filled at each opening, because the entries depend on the card's place, the engine and a job
    // that may have changed since.
    connect(menu_, &QMenu::aboutToShow, this, &SegmentEditor::fillMenu);
    header->addWidget(menuButton(menu_, 24, 14, QStringLiteral("Segment actions")));
    return header;
}

QLayout* SegmentEditor::pauseRow() {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(styledLabel(store_.tr(L10n::Key::insertPause) + u':', systemFont(10), NamedColor::secondary));
    // These are string literals, so the pointer captured by the lambda stays valid. "0.5" makes a
    // button "+0.5s" that appends "[pause 0.5s] ".
    for (const char* seconds : {"0.5", "1.0", "2.0"}) {
        QPushButton* button = miniButton(QStringLiteral("+%1s").arg(QLatin1String(seconds)));
        button->setObjectName(QStringLiteral("pause%1").arg(QLatin1String(seconds)));
        connect(button, &QPushButton::clicked, this,
                [this, seconds] { appendPause(QStringLiteral("[pause %1s] ").arg(QLatin1String(seconds))); });
        row->addWidget(button);
    }
    row->addStretch();
    speedChip_->setObjectName(QStringLiteral("speed"));
    pitchChip_->setObjectName(QStringLiteral("pitch"));
    row->addWidget(speedChip_);
    row->addWidget(pitchChip_);
    return row;
}

QWidget* SegmentEditor::scriptBox() {
    auto* layout = new QVBoxLayout(editorBox_);
    layout->setContentsMargins(1, 1, 1, 1);
    editor_->setObjectName(QStringLiteral("script"));
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setFont(systemFont(14).font());
    setTransparentBase(*editor_);
    editor_->document()->setDocumentMargin(7);
    // Tab moves on to the next control instead of typing a tab into the script.
    editor_->setTabChangesFocus(true);
    editorBox_->setMinimumHeight(88);
    editorBox_->setMaximumHeight(130);
    // Mouse presses in a scroll area arrive at its viewport, so a filter on the editor itself
    // would miss them.
    editor_->viewport()->installEventFilter(this);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged is also emitted when render sets the text; without this check the card would
        // write the store's own text back to it.
        if (syncing_) return;
        const QString text = EditorText::of(*editor_);
        store_.mutateSegment(segment_.id, [&](Segment& s) { s.text = text; });
        keepStored(&Segment::text, text);
    });
    layout->addWidget(editor_);
    return editorBox_;
}

QLayout* SegmentEditor::footerRow() {
    auto* row = new QHBoxLayout;
    footer_->setObjectName(QStringLiteral("footer"));
    row->addWidget(footer_, 1);
    select_->setObjectName(QStringLiteral("select"));
    connect(select_, &QPushButton::clicked, this, [this] { store_.selectSegment(segment_.id); });
    row->addWidget(select_);
    return row;
}

// index counts from 0. Both numbers are part of the snapshot, so refresh notices the change and
// renders.
void SegmentEditor::setPosition(int index, int totalSegments) {
    // The card refreshes itself on every store change; only a new place needs a refresh of its own.
    if (index == index_ && totalSegments == total_) return;
    index_ = index;
    total_ = totalSegments;
    refresh();
}

bool SegmentEditor::active() const {
    const Segment* selected = store_.segment();
    return selected && selected->id == segment_.id;
}

// Fills the menu for a caller that wants its entries without opening it, as aboutToShow is not
// emitted then.
QMenu* SegmentEditor::segmentMenu() {
    fillMenu();
    return menu_;
}

// A press in the script of an unselected card selects its segment. The event is passed on and not
// swallowed, so the same click still places the cursor.
bool SegmentEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_->viewport() && event->type() == QEvent::MouseButtonPress && !active()) {
        store_.selectSegment(segment_.id);
    }
    return CardFrame::eventFilter(watched, event);
}

void SegmentEditor::fillMenu() {
    // The menu owns its actions, so clearing deletes them together with their connections; entries
    // do not pile up over repeated openings.
    menu_->clear();
    const auto add = [&](L10n::Key key, const char* symbol, auto action) {
        QAction* item = menu_->addAction(symbolIcon(QString::fromLatin1(symbol), QPalette::WindowText),
                                         Verbatim::actionText(store_.tr(key)));
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    // Same rule as for the generate button in render: the engine is ready and this segment has no
    // job yet.
    const bool canGenerate = store_.engineReady() && !store_.job(segment_.id);
    add(L10n::Key::newTake, "sparkles", [this] { store_.generateSegment(segment_.id); })->setEnabled(canGenerate);
    add(L10n::Key::duplicateSegment, "plus.square.on.square", [this] { store_.duplicateSegment(segment_.id); });
    // Of three cards the first gets only "down", the middle one both and the last only "up".
    if (index_ >= 1) add(L10n::Key::moveUp, "arrow.up", [this] { store_.moveSegment(segment_.id, -1); });
    if (index_ < total_ - 1) add(L10n::Key::moveDown, "arrow.down", [this] { store_.moveSegment(segment_.id, 1); });
    // The only segment of a project gets no delete entry, and one with a job has it greyed out.
    if (total_ >= 2) {
        menu_->addSeparator();
        add(L10n::Key::deleteSegment, "trash", [this] { deleteSegment(); })->setEnabled(!store_.job(segment_.id));
    }
}

// A segment without takes is deleted at once; one with recorded takes asks first.
void SegmentEditor::deleteSegment() {
    if (segment_.takes.empty()) {
        store_.deleteSegment(segment_.id);
        return;
    }
    // Both values go into one arg call, so a "%2" inside the segment's name is not replaced.
    // Button 0 deletes; Cancel, button 1, is the default.
    const Alert confirmation{
        .message = QStringLiteral("Delete segment “%1” and move its %2 take(s) to Trash?")
                       .arg(segment_.name, QString::number(segment_.takes.size())),
        .informativeText = {},
        .buttons = {QStringLiteral("Delete Segment"), QStringLiteral("Cancel")},
        .defaultButton = 1,
        .cancelButton = 1,
    };
    // Captures the store and the id instead of this, so the answer still works if the card is gone
    // by then. The store has to outlive the dialog.
    platform_.dialogs->open(this, confirmation, [&store = store_, id = segment_.id](int chosen) {
        if (chosen == 0) store.deleteSegment(id);
    });
}

// "Hello" becomes "Hello [pause 0.5s] ". The tag ends in a space, so a second one adds no other,
// and an empty script gets no leading space. The editor is not touched here; it takes the new text
// from the store at the next refresh.
void SegmentEditor::appendPause(const QString& tag) {
    store_.mutateSegment(segment_.id, [&](Segment& s) {
        if (!s.text.isEmpty() && !s.text.endsWith(u' ')) s.text += u' ';
        s.text += tag;
    });
}

// The pointer leads into the project's list, so use it before the project changes. Null without a
// project or once the segment is gone.
const Segment* SegmentEditor::storedSegment() const {
    const VoiceProject* project = store_.project();
    if (!project) return nullptr;
    const auto found = std::find_if(project->segments.begin(), project->segments.end(),
                                    [this](const Segment& s) { return s.id == segment_.id; });
    return found == project->segments.end() ? nullptr : &*found;
}

// Collects what render and its helpers depend on. A value they read but this leaves out would
// change without the card being redrawn, so anything new they show belongs here too. Voice,
// delivery, speed, pitch and dictionary are included because the status compares the segment with
// the project.
SegmentEditor::Shown SegmentEditor::shownNow() const {
    const Segment* stored = storedSegment();
    const VoiceProject* project = store_.project();
    const VoiceJob* job = store_.job(segment_.id);
    // If the store no longer has the segment, the last copy stands in for it.
    Shown shown{.segment = stored ? *stored : segment_, .index = index_, .total = total_, .active = active(),
                .job = job ? std::optional(job->status) : std::nullopt, .engineReady = store_.engineReady(),
                .hasProject = project != nullptr, .dictionary = store_.workspace().dictionary};
    if (project) {
        shown.voiceID = project->voiceID;
        shown.quality = project->quality;
        shown.delivery = project->delivery;
        shown.speed = project->effectiveSpeed();
        shown.pitch = project->effectivePitch();
    }
    // Comes after the block above, which fills in the voice id it looks up.
    shown.voiceName = store_.voiceName(shown.voiceID);
    return shown;
}

void SegmentEditor::refresh() {
    Shown now = shownNow();
    // While shown_ is empty the comparison fails, so the first call renders, as does one after
    // keepStored has reset it.
    if (shown_ == now) return;
    shown_ = std::move(now);
    // Taken from shown_ because now has been moved from; render and its helpers read segment_.
    segment_ = shown_->segment;
    render();
}

void SegmentEditor::render() {
    const bool isActive = shown_->active;
    const VoiceJob* job = store_.job(segment_.id);
    setLook({10, isActive ? ThemeColor(NamedColor::brand, 0.03) : ThemeColor(NamedColor::controlBackground, 0.25),
             isActive ? ThemeColor(NamedColor::brand, 0.25) : ThemeColor(NamedColor::secondary, 0.10)});
    // Pads to two digits: index 0 reads "01", index 11 "12" and index 99 "100".
    number_->setText(QStringLiteral("%1").arg(index_ + 1, 2, 10, QLatin1Char('0')));
    setForeground(*number_, isActive ? NamedColor::white : NamedColor::secondary);
    numberBox_->setLook({6, isActive ? ThemeColor(NamedColor::brand) : ThemeColor(NamedColor::secondary, 0.12),
                         std::nullopt});
    // setText moves the cursor to the end, so an equal name is left alone; otherwise typing in the
    // middle of a name would be disturbed by each refresh.
    if (name_->text() != segment_.name) {
        name_->setText(segment_.name);
        // A long name shown from its start, unless it is being typed in.
        if (!name_->hasFocus()) name_->setCursorPosition(0);
    }
    refreshStatus(job != nullptr);
    generate_->setText(Verbatim::actionText(
        store_.tr(segment_.takes.empty() ? L10n::Key::generateTake : L10n::Key::newTake)));
    generate_->setEnabled(store_.engineReady() && !job);
    refreshChips();
    // Bringing the text over emits textChanged at once, so the flag has to be set before and
    // cleared after it.
    syncing_ = true;
    EditorText::bringTo(*editor_, segment_.text);
    syncing_ = false;
    editor_->setAccessibleName(segment_.name + QStringLiteral(" script"));
    // A job takes precedence over selection: full brand colour and a border of 1.5, whether or not
    // the card is active.
    editorBox_->setLook({8, NamedColor::controlBackground,
                         job        ? ThemeColor(NamedColor::brand)
                         : isActive ? ThemeColor(NamedColor::brand, 0.6)
                                    : ThemeColor(NamedColor::secondary, 0.15),
                         job ? 1.5 : 1.0});
    footer_->setText(QStringLiteral("%1 / 2,000 characters · %2 · %3")
                         .arg(grouped(TextUtil::characterCount(segment_.text)), shown_->voiceName,
                              QualityInfo::rawValue(shown_->quality)));
    select_->setVisible(!isActive);
}

// Called right after an edit is stored. If the store kept "A" though "AB" was typed, the snapshot
// has not changed and refresh would do nothing, leaving "AB" in the field. Resetting shown_ forces
// a render that puts "A" back. The call is queued so that the text is not replaced while the field
// is still announcing the edit.
void SegmentEditor::keepStored(QString Segment::*field, const QString& typed) {
    const Segment* stored = storedSegment();
    if ((stored ? *stored : segment_).*field != typed) {
        QMetaObject::invokeMethod(this, [this] {
            shown_.reset();
            refresh();
        }, Qt::QueuedConnection);
    }
}

// With a job the badge shows a spinner while it runs and a clock in any other state; the status is
// left as it was, being hidden.
void SegmentEditor::refreshStatus(bool hasJob) {
    status_->setVisible(!hasJob);
    jobBadge_->setVisible(hasJob);
    if (const VoiceJob* job = store_.job(segment_.id)) {
        const bool running = job->status == JobStatus::running;
        jobSpinner_->setVisible(running);
        jobClock_->setVisible(!running);
        jobText_->setText(running ? QStringLiteral("Generating…") : QStringLiteral("Queued"));
        return;
    }
    const VoiceProject* project = store_.project();
    // Without a project the segment is compared with a default one. The result picks green or the
    // secondary colour, while the wording comes from the store.
    const bool current = segment_.isCurrent(project ? *project : VoiceProject(),
                                            store_.workspace().effectiveDictionary());
    const NamedColor hue = current ? NamedColor::green : NamedColor::secondary;
    status_->setLook({100, ThemeColor(hue, 0.12), std::nullopt});
    setForeground(*statusText_, hue);
    statusText_->setText(store_.status(segment_));
}

void SegmentEditor::refreshChips() {
    const double speed = segment_.effectiveSpeed();
    const double pitch = segment_.effectivePitch();
    speedChip_->setVisible(speed != 1.0);
    pitchChip_->setVisible(pitch != 0.0);
    speedChip_->setText(QString::asprintf("%.2f×", speed));
    pitchChip_->setText(QString::asprintf("%+.1fst", pitch));
}
