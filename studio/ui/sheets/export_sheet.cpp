/*
 * Lays out the export choices and carries an export from the click to its result.
 * chooseDestination and exportBundle check the project, open a file panel and, once it answers,
 * call the store; the future they get goes to start, which closes the sheet or shows the failure.
 * refresh sets captions, warning and buttons from the store and bundling_, so it has to run after
 * a change to either. Closing means clearing the store's export flag.
 */
#include "ui/sheets/export_sheet.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "model/safe_file_name.h"
#include "store/studio_store.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/divider.h"
#include "ui/kit/menu_picker.h"
#include "ui/kit/prominent_button.h"
#include "ui/kit/sheet_header.h"
#include "ui/kit/spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"
#include "ui/sheets/error_line.h"
#include "ui/sheets/sheet_parts.h"

namespace {

// value is the identifier handed to the store and must stay as the store expects it; label is
// UTF-8 text for the user and can be reworded freely.
struct Choice {
    const char* value;
    const char* label;
};

// The position in this table is the radio button's id, and range() uses that id to index back into
// it, so buttons and entries have to keep the same order.
constexpr Choice kRanges[] = {{"joined", "Entire project · one joined file"},
                              {"separate", "Ready segments · separate files"},
                              {"selected", "Selected segment only"}};
// Indexed by the picker's selection. The value in lower case also becomes the suggested file's
// extension.
constexpr Choice kFormats[] = {{"WAV", "WAV · 48kHz mono / 16-bit"}, {"MP3", "MP3 · 192kbps"}};

const QString kNoTake = QStringLiteral("Generate an audio take before exporting.");

// Asks only whether a take is selected, not whether it fits the present text or voice. An outdated
// take therefore counts as ready; refresh warns about it, but refusal does not block it.
bool hasTake(const Segment& segment) { return segment.selectedTake().has_value(); }

}  // namespace

// The widgets that refresh changes are created in the initialiser list, and the build methods then
// place them in layouts. The first refresh comes last because it needs them all, and because range
// buttons and formats must be in place before range() or format() is read.
ExportSheet::ExportSheet(StudioStore& store, const ViewPlatform& platform, QWidget* parent)
    : Sheet(parent), store_(store), panels_(platform.filePanels), ranges_(new QButtonGroup(this)),
      formats_(new MenuPicker), caption_(wrappedLabel({}, TextStyle::callout, NamedColor::secondary)),
      bundleTitle_(styledLabel({}, TextStyle::caption.weighted(QFont::Bold))),
      bundleDescription_(wrappedLabel({}, TextStyle::caption2, NamedColor::secondary)),
      bundle_(new ProminentButton({}, QStringLiteral("sparkles"))), stale_(new QWidget), error_(new ErrorLine),
      spinner_(new Spinner(14)), export_(new ProminentButton({})) {
    setWindowTitle(QStringLiteral("Export voiceover"));
    caption_->setObjectName(QStringLiteral("caption"));
    bundleTitle_->setObjectName(QStringLiteral("bundleTitle"));
    bundleDescription_->setObjectName(QStringLiteral("bundleDescription"));
    bundle_->setObjectName(QStringLiteral("exportBundle"));
    stale_->setObjectName(QStringLiteral("staleWarning"));
    export_->setObjectName(QStringLiteral("export"));

    QVBoxLayout* column = sheetColumn(*this, 560);
    column->addWidget(new SheetHeader(QStringLiteral("Export voiceover"),
                                      QStringLiteral("Take your selected audio into your next edit."), [this] {
                                          // The header's close button obeys the same busy rule as
                                          // the export buttons, so a running export keeps its
                                          // sheet.
                                          if (!busy()) store_.setExportVisible(false);
                                      }));
    column->addLayout(buildChoices());
    column->addWidget(caption_);
    column->addWidget(buildSubtitlesNote());
    column->addWidget(buildBundleBox());
    auto* staleRow = new QHBoxLayout(stale_);
    staleRow->setContentsMargins(0, 0, 0, 0);
    staleRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 12, NamedColor::orange), 0,
                        Qt::AlignTop);
    staleRow->addWidget(wrappedLabel(QStringLiteral("Some selected takes use earlier text or a different voice. "
                                                    "Export uses the selected audio, not the current draft."),
                                     TextStyle::caption, NamedColor::orange),
                        1);
    column->addWidget(stale_);
    column->addWidget(error_);
    column->addWidget(new Divider(Qt::Horizontal));
    column->addLayout(buildFooter());

    connect(&store_, &StudioStore::changed, this, &ExportSheet::refresh);
    connect(&store_, &StudioStore::exportingChanged, this, &ExportSheet::refresh);
    refresh();
}

// checkedId() would be -1 with nothing checked, which is no valid index. buildChoices checks the
// first button, and an exclusive group does not fall back to none, so the id stays within the
// table: id 2, for example, gives "selected".
QString ExportSheet::range() const { return QString::fromLatin1(kRanges[ranges_->checkedId()].value); }

QString ExportSheet::format() const { return QString::fromLatin1(kFormats[formats_->selectedIndex()].value); }

bool ExportSheet::busy() const { return store_.exporting() || bundling_; }

QLayout* ExportSheet::buildChoices() {
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(styledLabel(QStringLiteral("What to export"), TextStyle::body.weighted(QFont::Medium)));
    int id = 0;
    for (const Choice& choice : kRanges) {
        auto* option = new QRadioButton(QString::fromUtf8(choice.label));
        option->setObjectName(QString::fromLatin1(choice.value));
        // The explicit ids count from 0 to match kRanges; without them Qt would assign negative
        // ids, which cannot index the table.
        ranges_->addButton(option, id++);
        column->addWidget(option);
    }
    ranges_->button(0)->setChecked(true);

    QStringList labels;
    for (const Choice& choice : kFormats) labels << QString::fromUtf8(choice.label);
    formats_->setObjectName(QStringLiteral("format"));
    formats_->setAccessibleName(QStringLiteral("Format"));
    formats_->setItems(labels);
    formats_->setSelectedIndex(0);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(styledLabel(QStringLiteral("Format"), TextStyle::body.weighted(QFont::Medium)));
    formatRow->addWidget(formats_);
    formatRow->addStretch();
    column->addSpacing(6);
    column->addLayout(formatRow);
    return column;
}

QWidget* ExportSheet::buildSubtitlesNote() {
    auto* note = new CardFrame({10, ThemeColor(NamedColor::brand, 0.08), std::nullopt});
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(styledLabel(store_.tr(L10n::Key::subtitles), TextStyle::callout.weighted(QFont::DemiBold)));
    texts->addWidget(styledLabel(store_.tr(L10n::Key::subtitlesReady), TextStyle::caption, NamedColor::secondary));
    auto* badge = new CapsuleBadge({.font = TextStyle::caption2.weighted(QFont::DemiBold),
                                    .padding = {7, 2, 7, 2},
                                    .fill = ThemeColor(NamedColor::brand, 0.15),
                                    .text = ThemeColor(NamedColor::brand)});
    badge->setText(QStringLiteral(".SRT & .VTT"));
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(new SymbolView(QStringLiteral("captions.bubble.fill"), 18, NamedColor::brand));
    row->addLayout(texts, 1);
    row->addWidget(badge);
    return note;
}

QWidget* ExportSheet::buildBundleBox() {
    auto* box = new CardFrame({10, ThemeColor(NamedColor::brand, 0.06), ThemeColor(NamedColor::brand, 0.45)});
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(new SymbolView(QStringLiteral("cube.box.fill"), 13, NamedColor::brand));
    title->addWidget(bundleTitle_, 1);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addLayout(title);
    texts->addWidget(bundleDescription_);
    bundle_->setFont(TextStyle::caption.weighted(QFont::DemiBold).font());
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addLayout(texts, 1);
    row->addWidget(bundle_, 0, Qt::AlignVCenter);
    connect(bundle_, &QPushButton::clicked, this, &ExportSheet::exportBundle);
    return box;
}

QLayout* ExportSheet::buildFooter() {
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addWidget(styledLabel(QStringLiteral("All encoding happens on this computer."), TextStyle::caption,
                                NamedColor::secondary));
    footer->addStretch();
    footer->addWidget(spinner_);
    footer->addWidget(export_);
    connect(export_, &QPushButton::clicked, this, &ExportSheet::chooseDestination);
    return footer;
}

// Runs on both store signals, and is called directly where bundling_ changes or a failure arrives,
// as that flag belongs to the sheet and sends no signal.
void ExportSheet::refresh() {
    const VoiceProject* project = store_.project();
    // Mixing the member with a temporary makes the whole expression a temporary, so this is a copy
    // of the segments, kept alive by the reference. Without a project it is an empty list and the
    // caption reads 0 of 0.
    const auto& segments = project ? project->segments : std::vector<Segment>{};
    const auto ready = std::count_if(segments.begin(), segments.end(), hasTake);
    caption_->setText(QStringLiteral("%1 of %2 segments have selected takes. Joined audio uses your project’s pause "
                                     "setting.")
                          .arg(ready)
                          .arg(segments.size()));
    const auto dictionary = store_.workspace().effectiveDictionary();
    // The lambda runs only when there is a segment, which implies a project, so the null pointer
    // is not dereferenced. A segment without a take is never stale, since there is nothing
    // outdated to export.
    stale_->setVisible(std::any_of(segments.begin(), segments.end(), [&](const Segment& segment) {
        return hasTake(segment) && !segment.isCurrent(*project, dictionary);
    }));

    // The bundle's texts follow the language in force at each refresh: Burmese for "my", English
    // for any other.
    const bool burmese = store_.workspace().effectiveLanguage() == QStringLiteral("my");
    bundleTitle_->setText(burmese ? QStringLiteral("One-Click Creator Bundle (All-in-One)")
                                  : QStringLiteral("Complete Content Creator Bundle"));
    bundleDescription_->setText(
        burmese ? QStringLiteral("MP3 အသံဖိုင်၊ Subtitles (.srt/.vtt)၊ 1080p Audiogram ဗီဒီယို အားလုံးကို Folder "
                                 "တစ်ခုတည်းဖြင့် ထုတ်ယူမည်။")
                : QStringLiteral("Export MP3 audio, Subtitles (.srt/.vtt), 1080p Audiogram video in one click."));
    bundle_->setText(burmese ? QStringLiteral("Bundle ထုတ်ယူမည်…") : QStringLiteral("Export Bundle…"));

    const bool waiting = busy();
    spinner_->setVisible(waiting);
    bundle_->setEnabled(!waiting);
    export_->setEnabled(!waiting);
    // The label changes only for the store's own exporting state; bundling_ alone disables the
    // button and leaves its text. A Qt button reads a single & as a shortcut marker, which is why
    // the text goes through Verbatim::actionText.
    export_->setText(Verbatim::actionText(store_.exporting() ? QStringLiteral("Exporting…")
                                                             : QStringLiteral("Choose destination & export…")));
}

// Needs a project, which chooseDestination checks first. With two takes among three segments,
// "separate" passes and "joined" is refused, while "selected" depends on that one segment.
std::optional<QString> ExportSheet::refusal() const {
    const VoiceProject& project = *store_.project();
    std::vector<Segment> candidates = project.segments;
    if (range() == QStringLiteral("selected")) {
        const Segment* selected = store_.segment();
        // With no segment selected this removes every candidate, so the count below is 0 and the
        // answer is the missing-take sentence.
        std::erase_if(candidates, [&](const Segment& s) { return !selected || s.id != selected->id; });
    }
    const auto ready = std::count_if(candidates.begin(), candidates.end(), hasTake);
    if (ready == 0) return kNoTake;
    // The zero case is handled above, so this catches a project that is only partly ready. The
    // cast keeps the comparison between signed numbers.
    if (range() == QStringLiteral("joined") && ready != qsizetype(project.segments.size())) {
        return QStringLiteral("Generate a take for each segment before joining the project.");
    }
    return std::nullopt;
}

// The order matters: refusal reads the project without a null check. Only a request that passes
// opens a panel, a folder for separate files and a file name otherwise.
void ExportSheet::chooseDestination() {
    if (busy() || !store_.project()) return;
    if (const auto sentence = refusal()) return error_->setError(sentence);
    if (range() == QStringLiteral("separate")) return askForFolder();
    askForFile();
}

void ExportSheet::askForFolder() {
    FilePanelRequest request;
    request.mode = FilePanelRequest::Mode::chooseFolder;
    request.message = QStringLiteral("Choose a new folder for the segment files. Existing files will not be overwritten.");
    request.prompt = QStringLiteral("Export here");
    request.directory = downloadsFolder();
    // A cancelled panel answers with no value, and then nothing starts and the sheet stays as it
    // was. Range and format are read when the answer arrives.
    panels_->show(this, request, [this](std::optional<QString> folder) {
        if (folder) start(store_.exportProject(range(), format(), *folder));
    });
}

void ExportSheet::askForFile() {
    const Segment* selected = store_.segment();
    // The segment's name is used only when that segment alone is exported; the other case takes
    // the project's name. A base of "Intro" that safeFileName leaves unchanged gives "Intro.mp3"
    // for MP3.
    const QString base = range() == QStringLiteral("selected") && selected ? selected->name : store_.project()->name;
    const QString fileName = safeFileName(base) + u'.' + format().toLower();
    panels_->show(this, audioSaveRequest(format(), fileName), [this](std::optional<QString> file) {
        if (file) start(store_.exportProject(range(), format(), *file));
    });
}

// Ignores the chosen range and format, and is content with a single segment that has a take, where
// a joined export needs one for each.
void ExportSheet::exportBundle() {
    const VoiceProject* project = store_.project();
    if (busy() || !project) return;
    if (std::none_of(project->segments.begin(), project->segments.end(), hasTake)) return error_->setError(kNoTake);
    FilePanelRequest request;
    request.mode = FilePanelRequest::Mode::chooseFolder;
    request.message = QStringLiteral("Choose destination folder for the complete creator bundle.");
    request.prompt = QStringLiteral("Save Creator Bundle");
    panels_->show(this, request, [this](std::optional<QString> folder) {
        // The project is fetched again and busy() asked again, because both may have changed while
        // the panel was open.
        const VoiceProject* project = store_.project();
        if (!folder || !project || busy()) return;
        // Raised before the store is called, and followed by refresh, so both buttons are already
        // disabled when the work begins. start lowers it when the result arrives.
        bundling_ = true;
        refresh();
        // The bundle goes into a path of its own below the chosen folder: a project name of
        // "Intro", if left unchanged, gives "Intro-Bundle".
        start(store_.exportCreatorBundle(*folder + u'/' + safeFileName(project->name) + QStringLiteral("-Bundle")));
    });
}

void ExportSheet::start(QFuture<bool> result) {
    // With the sheet as the context, a result that arrives after the sheet is gone touches nothing of it. One that
    // arrives once the flag is cleared, before the host has taken the sheet away, leaves the store alone too: the
    // alert stays for the window.
    result.then(this, [this](bool exported) {
        // Cleared before either early return, so no outcome leaves the sheet busy. For an ordinary
        // export it is already false.
        bundling_ = false;
        if (!store_.exportVisible()) return;
        if (exported) return store_.setExportVisible(false);
        error_->takeFailure(store_);
        // Enables the buttons again after a failed bundle, so the user can retry with the same
        // choices.
        refresh();
    });
}
