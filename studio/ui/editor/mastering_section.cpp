/*
 * Each switch or menu choice writes one field of the project through store_.mutateProject and then
 * calls refresh, which reads the project back and sets the widgets from it. What is shown
 * therefore follows the store, not the click. The constructor builds the rows with empty texts and
 * does not refresh, so the owner has to call refresh before the section is of use, and again after
 * the project or the language changes.
 */
#include "ui/editor/mastering_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <array>

#include "store/studio_store.h"
#include "ui/editor/voice_column_widgets.h"
#include "ui/editor/language_pair.h"
#include "ui/editor/music_block.h"
#include "ui/kit/menu_picker.h"
#include "ui/kit/switch_button.h"
#include "ui/kit/symbol_view.h"

namespace {

// Indexed by menu row, so the order has to match the titles refresh puts in the menu: row 1,
// podcasts, stores -16.
constexpr std::array<double, 3> kTargets = {-14, -16, -19};
constexpr LanguagePair kTrimTitle{"Trim Long Pauses", "ကြာမြင့်သော တိတ်ဆိတ်ချိန်များ ဖြတ်မည်"};
constexpr LanguagePair kTrimDescription{
    "Compresses >0.6s pause to 0.35s",
    ">၀.၆ စက္ကန့် တိတ်ဆိတ်ချိန်ကို ၀.၃၅ စက္ကန့် သဘာဝအသက်ရှူသံအဖြစ် လျှော့ချမည်"};

}  // namespace

MasteringSection::MasteringSection(StudioStore& store, const ViewPlatform& platform, QWidget* parent)
    : QWidget(parent),
      store_(store),
      title_(VoiceColumnWidgets::text({}, TextStyle::caption.weighted(QFont::DemiBold), NamedColor::primary)),
      normalize_(new SwitchButton) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(VoiceColumnWidgets::spread(title_, normalize_));
    column->addWidget(buildGroup(platform));
    // QAbstractButton emits clicked for a user's press but not for setChecked, so refresh can set
    // the switch without writing to the project again.
    connect(normalize_, &QAbstractButton::clicked, this, [this](bool on) {
        store_.mutateProject([&](VoiceProject& p) { p.normalizeAudio = on; });
        refresh();
    });
}

// Sets group_ and the widgets inside it, which refresh uses without a null check, so this has to
// run in the constructor.
QWidget* MasteringSection::buildGroup(const ViewPlatform& platform) {
    group_ = new QWidget;
    auto* column = new QVBoxLayout(group_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    loudnessLabel_ = VoiceColumnWidgets::text(QStringLiteral("Target Standard"), TextStyle::caption);
    loudness_ = new MenuPicker;
    loudness_->setFont(TextStyle::caption.font());
    loudness_->setAccessibleName(QStringLiteral("Target Standard"));
    // An ignored width hint keeps a long title from widening the column; the stretch of 1 below
    // gives the menu what the label leaves.
    loudness_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* loudnessRow = new QHBoxLayout;
    loudnessRow->addWidget(loudnessLabel_);
    loudnessRow->addWidget(loudness_, 1);
    column->addLayout(loudnessRow);
    auto* limiterRow = new QHBoxLayout;
    limiterRow->setSpacing(5);
    limiterRow->addWidget(new SymbolView(QStringLiteral("checkmark.shield.fill"), 12, NamedColor::green), 0,
                          Qt::AlignTop);
    limiter_ = VoiceColumnWidgets::text({}, TextStyle::caption, NamedColor::secondary, true);
    limiterRow->addWidget(limiter_, 1);
    column->addLayout(limiterRow);
    auto* trimText = new QVBoxLayout;
    trimText->setSpacing(2);
    trimTitle_ = VoiceColumnWidgets::text({}, TextStyle::caption, NamedColor::primary, true);
    trimDescription_ = VoiceColumnWidgets::text({}, TextStyle::caption2, NamedColor::secondary, true);
    trimText->addWidget(trimTitle_);
    trimText->addWidget(trimDescription_);
    auto* trimRow = new QHBoxLayout;
    trimRow->addLayout(trimText, 1);
    trim_ = new SwitchButton;
    trimRow->addWidget(trim_, 0, Qt::AlignVCenter);
    column->addLayout(trimRow);
    music_ = new MusicBlock(store_, platform.filePanels);
    column->addWidget(music_);

    connect(loudness_, &MenuPicker::activated, this, [this](int index) {
        // at() throws for an index outside the three rows; a negative one becomes a huge size_t
        // and is caught too.
        store_.mutateProject([&](VoiceProject& p) { p.lufsTarget = kTargets.at(size_t(index)); });
        refresh();
    });
    connect(trim_, &QAbstractButton::clicked, this, [this](bool on) {
        store_.mutateProject([&](VoiceProject& p) { p.trimSilence = on; });
        refresh();
    });
    return group_;
}

// Reads all texts anew, so a changed language shows at the next call.
void MasteringSection::refresh() {
    title_->setText(store_.tr(L10n::Key::studioMastering));
    const QStringList targets{store_.tr(L10n::Key::lufsYouTube), store_.tr(L10n::Key::lufsPodcasts),
                              store_.tr(L10n::Key::lufsAudiobooks)};
    // Rebuilt only when they change: a choice is still being announced from the menu when this runs.
    if (targets != targetTitles_) loudness_->setItems(targets);
    // Empty before the first call, so that call fills the menu.
    targetTitles_ = targets;
    limiter_->setText(store_.tr(L10n::Key::truePeakLimiter));
    trimTitle_->setText(kTrimTitle.in(store_));
    trimDescription_->setText(kTrimDescription.in(store_));

    const VoiceProject* project = store_.project();
    const bool normalize = project ? project->isNormalizeAudioEnabled() : true;
    normalize_->setChecked(normalize);
    group_->setVisible(normalize);
    // Without a project the target is the first entry, so row 0 is selected.
    const double target = project ? project->effectiveLufsTarget() : -14;
    // Exact comparison works because the menu stores these very values. A target of -16 gives row
    // 1; -18 matches none and gives -1, with "-18 LUFS" as the placeholder.
    const auto entry = std::find(kTargets.begin(), kTargets.end(), target);
    loudness_->setPlaceholder(QString::number(target) + QStringLiteral(" LUFS"));
    loudness_->setSelectedIndex(entry == kTargets.end() ? -1 : int(entry - kTargets.begin()));
    trim_->setChecked(project && project->isTrimSilenceEnabled());
    music_->refresh();
}
