/*
 * Builds the whole update dialog once, then changes only texts, visibility and the default button
 * as the update moves on. The constructor lays out the blocks and connects the signals, and
 * refresh() derives everything variable from the updater and the workspace. Most buttons call the
 * updater directly, and the result comes back through its changed signal. Closing goes through the
 * store's visibility flag.
 */
#include "ui/sheets/update_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "store/studio_store.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/divider.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"
#include "ui/sheets/auto_update_toggle.h"
#include "ui/kit/prominent_button.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/sheets/update_figures.h"

namespace {

constexpr int kWidth = 520;
constexpr int kNotesHeight = 110;
constexpr int kBarSteps = 1000;

// The border is twice as opaque as the fill: a fill of 0.08 gets a border of 0.16.
CardFrame* tintedBox(NamedColor hue, qreal fill) {
    return new CardFrame(CardLook{.radius = 10, .fill = ThemeColor(hue, fill),
                                  .stroke = ThemeColor(hue, fill * 2), .strokeWidth = 1});
}

// A symbol beside a column of texts, in a box tinted with the hue.
CardFrame* iconPanel(NamedColor hue, const QString& symbol, QLayout* texts) {
    CardFrame* box = tintedBox(hue, 0.08);
    // Constructing the layout on the box makes the box the parent of the symbol and of the widgets
    // in the texts column.
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    // Aligned to the top, so the symbol stays beside the first line when the texts wrap.
    row->addWidget(new SymbolView(symbol, 20, ThemeColor(hue)), 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    return box;
}

}  // namespace

// The widgets in this list start without a parent and get one when the block methods put them into
// a layout. The panels, the progress bar and the download and error labels are created only in
// those methods, so all blocks must be built before the first refresh().
UpdateSheet::UpdateSheet(StudioStore& store, QWidget* parent)
    : Sheet(parent),
      store_(store),
      close_(new SymbolButton(QStringLiteral("xmark"), 14, ThemeColor(NamedColor::secondary))),
      currentVersion_(styledLabel({}, TextStyle::title3.weighted(QFont::DemiBold))),
      newVersion_(styledLabel({}, TextStyle::title3.weighted(QFont::DemiBold), NamedColor::updateBlue)),
      size_(styledLabel({}, TextStyle::caption, NamedColor::secondary)),
      notes_(new QPlainTextEdit),
      toggle_(new AutoUpdateToggle(store)),
      remind_(new QPushButton(Verbatim::actionText(store.tr(L10n::Key::remindMeLater)))),
      download_(new ProminentButton(store.tr(L10n::Key::updateNow))),
      archive_(new QPushButton(QStringLiteral("Show Archive"))),
      install_(new ProminentButton(store.tr(L10n::Key::installAndRestart), {}, NamedColor::green)) {
    setWindowTitle(store_.tr(L10n::Key::updateToVersion));
    QVBoxLayout* column = sheetColumn(*this, kWidth);
    column->addWidget(header());
    column->addWidget(new Divider(Qt::Horizontal));
    column->addWidget(versionRow());
    column->addWidget(notesBlock());
    column->addWidget(downloadBlock());
    column->addWidget(readyBlock());
    column->addWidget(errorBlock());
    column->addWidget(footer());

    AppUpdater& updater = store_.updater();
    connect(close_, &QAbstractButton::clicked, this, &UpdateSheet::reject);
    connect(remind_, &QPushButton::clicked, this, &UpdateSheet::remindLater);
    // A click on these three buttons changes no widget here; the sheet follows once the updater
    // reports a new status.
    connect(download_, &QPushButton::clicked, &updater, &AppUpdater::startDownload);
    connect(archive_, &QPushButton::clicked, &updater, &AppUpdater::openInstallerDMG);
    connect(install_, &QPushButton::clicked, &updater, &AppUpdater::installAndRelaunch);
    connect(&updater, &AppUpdater::changed, this, &UpdateSheet::refresh);
    // The workspace matters for its language, which decides between the Burmese and the general
    // notes.
    connect(&store_, &StudioStore::workspaceChanged, this, &UpdateSheet::refresh);
    // Fills the labels that were created empty and hides the panels that do not fit the present
    // status.
    refresh();
}

QWidget* UpdateSheet::header() {
    auto* tile = new CardFrame(CardLook{.radius = 10, .fill = NamedColor::updateBlue, .stroke = std::nullopt,
                                        .strokeWidth = 1});
    tile->setFixedSize(44, 44);
    auto* centred = new QHBoxLayout(tile);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(new SymbolView(QStringLiteral("sparkles"), 22, ThemeColor(NamedColor::white)), 0,
                       Qt::AlignCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(styledLabel(store_.tr(L10n::Key::updateToVersion), TextStyle::title2.weighted(QFont::DemiBold)));
    texts->addWidget(wrappedLabel(store_.tr(L10n::Key::updateNotice), TextStyle::callout, NamedColor::secondary));
    // The button shows only a symbol, so this name is what a screen reader can announce.
    close_->setAccessibleName(QStringLiteral("Close"));

    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(tile, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(close_, 0, Qt::AlignTop);
    return header;
}

QWidget* UpdateSheet::versionRow() {
    // Frames a label that refresh() keeps rewriting. Without a hue the card keeps its plain look
    // and the caption is grey; with one, both the card and the caption take the colour.
    const auto box = [](const QString& label, QLabel* line, std::optional<NamedColor> hue) {
        CardLook plain;
        plain.radius = 10;
        CardFrame* frame = hue ? tintedBox(*hue, 0.08) : new CardFrame(plain);
        auto* column = new QVBoxLayout(frame);
        column->setContentsMargins(14, 10, 14, 10);
        column->setSpacing(4);
        column->addWidget(styledLabel(label, TextStyle::caption2.weighted(QFont::Bold),
                                     hue ? ThemeColor(*hue) : ThemeColor(NamedColor::secondary)));
        column->addWidget(line);
        return frame;
    };
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Both boxes have a stretch of 1 and share the width equally, while the arrow keeps its own
    // size.
    layout->addWidget(box(QStringLiteral("CURRENT"), currentVersion_, std::nullopt), 1);
    layout->addWidget(new SymbolView(QStringLiteral("arrow.right"), 14, ThemeColor(NamedColor::secondary)));
    layout->addWidget(box(QStringLiteral("NEW VERSION"), newVersion_, NamedColor::updateBlue), 1);
    return row;
}

QWidget* UpdateSheet::notesBlock() {
    notes_->setReadOnly(true);
    // Long release notes scroll inside this height instead of making the sheet taller.
    notes_->setFixedHeight(kNotesHeight);
    notes_->setFont(TextStyle::callout.font());
    notes_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    notes_->setAccessibleName(store_.tr(L10n::Key::whatsNewInVersion));

    auto* heading = new QHBoxLayout;
    heading->addWidget(styledLabel(store_.tr(L10n::Key::whatsNewInVersion),
                                  TextStyle::callout.weighted(QFont::DemiBold)));
    heading->addStretch();
    heading->addWidget(size_);
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(heading);
    column->addWidget(notes_);
    return block;
}

QWidget* UpdateSheet::downloadBlock() {
    // These figures change while the download runs; digits of equal width keep the texts from
    // jittering.
    const FontRole figures = TextStyle::caption.withEqualWidthDigits();
    percent_ = styledLabel({}, TextStyle::callout.weighted(QFont::DemiBold).withEqualWidthDigits(),
                          NamedColor::updateBlue);
    progressBar_ = new QProgressBar;
    progressBar_->setRange(0, kBarSteps);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(6);
    amount_ = styledLabel({}, figures, NamedColor::secondary);
    speed_ = styledLabel({}, figures, NamedColor::secondary);

    auto* title = new QHBoxLayout;
    title->addWidget(styledLabel(store_.tr(L10n::Key::downloadingUpdate), TextStyle::callout.weighted(QFont::Medium)));
    title->addStretch();
    title->addWidget(percent_);
    auto* figuresLine = new QHBoxLayout;
    figuresLine->addWidget(amount_);
    figuresLine->addStretch();
    figuresLine->addWidget(speed_);

    CardFrame* box = tintedBox(NamedColor::updateBlue, 0.08);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    column->addLayout(title);
    column->addWidget(progressBar_);
    column->addLayout(figuresLine);
    // Keeping the box is enough: hiding it hides the title, the bar and the figures together.
    downloadPanel_ = box;
    return box;
}

QWidget* UpdateSheet::readyBlock() {
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(
        wrappedLabel(store_.tr(L10n::Key::updateReadyTitle), TextStyle::callout.weighted(QFont::DemiBold)));
    texts->addWidget(wrappedLabel(store_.tr(L10n::Key::updateReadyMessage), TextStyle::caption, NamedColor::secondary));
    readyPanel_ = iconPanel(NamedColor::green, QStringLiteral("checkmark.circle.fill"), texts);
    return readyPanel_;
}

QWidget* UpdateSheet::errorBlock() {
    // The sentence comes from the network: shown as plain text, never as markup.
    errorText_ = wrappedLabel({}, TextStyle::callout, NamedColor::red);
    // Lets the user select the message and copy it.
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* texts = new QVBoxLayout;
    texts->addWidget(errorText_);
    errorPanel_ = iconPanel(NamedColor::red, QStringLiteral("exclamationmark.triangle.fill"), texts);
    return errorPanel_;
}

QWidget* UpdateSheet::footer() {
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(toggle_);
    // The stretch keeps the toggle at the left and pushes the buttons to the right.
    row->addStretch();
    // The style's margins are cut to the advance of the text; a script whose glyphs reach past it, such as Burmese,
    // would touch the borders.
    for (QPushButton* button : {remind_, archive_}) button->setMinimumWidth(button->sizeHint().width() + 12);
    // The casts give the list a single element type. All four buttons sit in the row for good, and
    // hidden ones take no room, so only those of the present status are seen.
    for (QPushButton* button : {remind_, static_cast<QPushButton*>(download_), archive_,
                                static_cast<QPushButton*>(install_)}) {
        row->addWidget(button);
    }
    return footer;
}

// A running download goes on after this, unlike after remindLater().
void UpdateSheet::reject() { store_.setUpdateVisible(false); }

void UpdateSheet::remindLater() {
    // Putting the update off also gives up a transfer that is still running; in other states there
    // is nothing to cancel.
    if (store_.updater().isDownloading()) store_.updater().cancelDownload();
    store_.setUpdateVisible(false);
}

// Reads the full state each time and depends on no earlier call, so it may run after any signal
// and as often as needed.
void UpdateSheet::refresh() {
    const AppUpdater& updater = store_.updater();
    const std::optional<AppUpdateInfo>& info = updater.updateInfo();
    const UpdateStatus& status = updater.status();
    currentVersion_->setText(UpdateFigures::versionLine(updater.currentVersion(), updater.currentBuild()));
    newVersion_->setText(info ? UpdateFigures::versionLine(info->version, info->build)
                              : UpdateFigures::versionLine({}, 0));
    size_->setVisible(info.has_value());
    if (info) size_->setText(QStringLiteral("Size: ") + info->displaySize());
    const QString notes = UpdateFigures::notes(info, store_.workspace().effectiveLanguage());
    // Setting the text again would reset the scroll position and the selection, and this runs on
    // each updater signal, so equal notes are left alone.
    if (notes_->toPlainText() != notes) notes_->setPlainText(notes);

    // The pointer is null unless a download is running, so it serves both as the test and as the
    // access to the figures.
    const auto* downloading = status.as<UpdateStatus::Downloading>();
    downloadPanel_->setVisible(downloading != nullptr);
    if (downloading) {
        percent_->setText(UpdateFigures::percent(*downloading));
        // The bar ignores values outside its range, so the progress is clamped first: 1.2 fills
        // the bar at 1000 and a negative value empties it.
        progressBar_->setValue(int(std::clamp(downloading->progress, 0.0, 1.0) * kBarSteps));
        amount_->setText(UpdateFigures::amount(*downloading));
        speed_->setText(UpdateFigures::speed(*downloading));
    }
    const bool downloaded = status.is<UpdateStatus::Downloaded>();
    readyPanel_->setVisible(downloaded);
    const auto* failed = status.as<UpdateStatus::Failed>();
    errorPanel_->setVisible(failed != nullptr);
    // In other states the old message stays in the label, out of sight in the hidden panel.
    if (failed) errorText_->setText(failed->message);

    // A running download leaves only the reminder button. A finished one swaps it for the archive
    // and install buttons. Any other status, a failure included, shows the reminder and the
    // download button, which then serves to try again.
    remind_->setVisible(!downloaded);
    download_->setVisible(!downloading && !downloaded);
    archive_->setVisible(downloaded);
    install_->setVisible(downloaded);
    // Return answers the button of the status that shows; in a download none.
    download_->setDefault(download_->isVisibleTo(this));
    install_->setDefault(downloaded);
}
