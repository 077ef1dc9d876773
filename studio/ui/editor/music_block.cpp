/*
 * Edits the music path and the ducking flag of the project through the store and redraws from the
 * stored project after each change. refresh asks musicPath whether there is music and shows either
 * the box with its remove link or the add button. The volume is displayed here but not edited. The
 * constructor leaves the texts empty, so the owner calls refresh once the block is built.
 */
#include "ui/editor/music_block.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "store/studio_store.h"
#include "ui/editor/voice_column_widgets.h"
#include "ui/editor/language_pair.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/file_panels.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/verbatim_text.h"
#include "ui/kit/whole_number.h"

namespace {

constexpr LanguagePair kTitle{"Background Music (BGM)", "နောက်ခံ တေးဂီတ (BGM)"};
constexpr LanguagePair kRemove{"Remove", "ဖြုတ်မည်"};
constexpr LanguagePair kAdd{"Add Background Music…", "သီချင်းဖိုင် ရွေးချယ်မည်…"};
constexpr LanguagePair kAutoDuck{"Auto-Duck", "Auto-Ducking"};

// No project, no path and an empty path all count as no music. A returned path thus also tells the
// caller that project is not null.
std::optional<QString> musicPath(const VoiceProject* project) {
    if (!project || !project->bgmPath || project->bgmPath->isEmpty()) return std::nullopt;
    return project->bgmPath;
}

}  // namespace

MusicBlock::MusicBlock(StudioStore& store, std::shared_ptr<FilePanels> filePanels, QWidget* parent)
    : QWidget(parent),
      store_(store),
      filePanels_(std::move(filePanels)),
      title_(VoiceColumnWidgets::text({}, TextStyle::caption.weighted(QFont::DemiBold), NamedColor::primary)),
      remove_(VoiceColumnWidgets::link({}, TextStyle::caption, NamedColor::red)),
      box_(new CardFrame({6, {NamedColor::gray, 0.08}, std::nullopt, 1})),
      fileName_(new ElidedLabel),
      volume_(VoiceColumnWidgets::text({}, TextStyle::caption.withEqualWidthDigits())),
      autoDuck_(new QCheckBox),
      add_(new QPushButton) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(VoiceColumnWidgets::spread(title_, remove_));
    // Name, volume and ducking live inside the box, so hiding the box hides all three.
    auto* boxColumn = new QVBoxLayout(box_);
    boxColumn->setContentsMargins(8, 6, 8, 6);
    boxColumn->setSpacing(4);
    fileName_->setFont(TextStyle::caption.weighted(QFont::Medium).font());
    // Cutting in the middle keeps the start of a long name and its extension readable.
    fileName_->setElideMode(Qt::ElideMiddle);
    boxColumn->addWidget(fileName_);
    autoDuck_->setFont(TextStyle::caption.font());
    boxColumn->addLayout(VoiceColumnWidgets::spread(volume_, autoDuck_));
    column->addWidget(box_);
    add_->setFont(TextStyle::caption.font());
    column->addWidget(add_, 0, Qt::AlignLeft);

    connect(remove_, &QPushButton::clicked, this, [this] {
        // Clears the path alone; the ducking flag is left as it was.
        store_.mutateProject([](VoiceProject& p) { p.bgmPath.reset(); });
        refresh();
    });
    connect(autoDuck_, &QCheckBox::clicked, this, [this](bool on) {
        store_.mutateProject([&](VoiceProject& p) { p.bgmAutoDuck = on; });
        refresh();
    });
    connect(add_, &QPushButton::clicked, this, &MusicBlock::chooseFile);
}

// The answer arrives in the callback, so the path is stored there and not after show returns.
void MusicBlock::chooseFile() {
    FilePanelRequest request;
    request.message = kAdd.in(store_);
    request.nameFilters = {QStringLiteral("Audio (*.wav *.mp3 *.m4a *.aiff *.aif *.flac *.caf)")};
    filePanels_->show(this, request, [this](std::optional<QString> chosen) {
        // No value means no file was chosen; the project stays untouched.
        if (!chosen) return;
        // An absolute path does not depend on the working directory the program has when the file
        // is read later.
        const QString path = QFileInfo(*chosen).absoluteFilePath();
        store_.mutateProject([&](VoiceProject& p) { p.bgmPath = path; });
        refresh();
    });
}

// Volume is cut, not rounded: 0.155 becomes 15.5 and shows as 15%.
void MusicBlock::refresh() {
    title_->setText(kTitle.in(store_));
    remove_->setText(Verbatim::actionText(kRemove.in(store_)));
    add_->setText(Verbatim::actionText(kAdd.in(store_)));
    add_->setIcon(symbolIcon(QStringLiteral("music.note"), QPalette::ButtonText));
    autoDuck_->setText(Verbatim::actionText(kAutoDuck.in(store_)));
    const VoiceProject* project = store_.project();
    const std::optional<QString> path = musicPath(project);
    remove_->setVisible(path.has_value());
    box_->setVisible(path.has_value());
    add_->setVisible(!path);
    // Past this line project is not null, because musicPath found a path in it. Without music the
    // hidden box keeps its old texts until a file is set.
    if (!path) return;
    fileName_->setText(QFileInfo(*path).fileName());
    // The whole part; a percentage that is not finite shows 0, one beyond the integers their limit.
    volume_->setText(QStringLiteral("BGM Vol: %1%").arg(wholeNumber(project->effectiveBgmVolume() * 100,
                                                                    Rounding::towardZero)));
    // setChecked does not emit clicked, so this does not write back to the project.
    autoDuck_->setChecked(project->isBgmAutoDuckEnabled());
}
