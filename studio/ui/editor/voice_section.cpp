/*
 * Shows which voice the project uses and lets the user change it. refresh() reads the store and
 * fills the picker's titles and values_ in step, so a menu index can be turned back into a voice
 * id. A choice travels from the picker's index through values_ into the project, and refresh()
 * then shows what the store really holds. The badges and the note are derived from the chosen
 * profile on each run.
 */
#include "ui/editor/voice_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "model/duration_text.h"
#include "store/studio_store.h"
#include "ui/editor/voice_column_widgets.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/menu_picker.h"

namespace {

// Returns null for no project, for a project on the studio voice, and for an id that matches no
// stored profile. The pointer leads into the store's list of voices, so use it at once and do not
// keep it across an edit.
const VoiceProfile* chosenProfile(const StudioStore& store) {
    const VoiceProject* project = store.project();
    if (!project || !project->voiceID) return nullptr;
    const std::vector<VoiceProfile>& voices = store.workspace().voices;
    const auto found = std::find_if(voices.begin(), voices.end(),
                                    [&](const VoiceProfile& v) { return v.id == *project->voiceID; });
    return found == voices.end() ? nullptr : &*found;
}

}  // namespace

VoiceSection::VoiceSection(StudioStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      heading_(VoiceColumnWidgets::text({}, TextStyle::caption)),
      picker_(new MenuPicker),
      addVoice_(VoiceColumnWidgets::link({}, TextStyle::caption, NamedColor::brand, QStringLiteral("plus"))),
      badges_(new QWidget),
      clip_(new CapsuleBadge({TextStyle::caption2, {6, 1, 6, 1}, {NamedColor::gray, 0.15}, NamedColor::secondary})),
      transcript_(new CapsuleBadge({TextStyle::caption2, {6, 1, 6, 1}, {NamedColor::brand, 0.15}, NamedColor::brand})),
      note_(VoiceColumnWidgets::text({}, TextStyle::caption, NamedColor::secondary, true)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(heading_);
    picker_->setAccessibleName(QStringLiteral("Voice profile"));
    // A long profile name must not widen the 290-point column.
    picker_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(picker_);
    column->addWidget(addVoice_, 0, Qt::AlignLeft);
    auto* summary = new QVBoxLayout;
    summary->setSpacing(3);
    // Both badges share one container, so refresh() can hide the whole row by hiding badges_.
    auto* badgeRow = new QHBoxLayout(badges_);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(6);
    badgeRow->addWidget(clip_);
    badgeRow->addWidget(transcript_);
    badgeRow->addStretch();
    summary->addWidget(badges_);
    summary->addWidget(note_);
    column->addLayout(summary);

    connect(picker_, &MenuPicker::activated, this, [this](int index) {
        // A copy, because refresh() reassigns values_ and a reference into it would not survive.
        // Index 0 yields no value, which puts the project back on the studio voice.
        const std::optional<QUuid> voice = values_.at(size_t(index));
        store_.mutateProject([&](VoiceProject& p) { p.voiceID = voice; });
        // Also needed when the store drops the edit for want of a project: the picker then returns
        // to the stored choice.
        refresh();
    });
    connect(addVoice_, &QPushButton::clicked, this, [this] { store_.setVoiceWizardVisible(true); });
}

void VoiceSection::refresh() {
    heading_->setText(store_.tr(L10n::Key::voiceProfile));
    addVoice_->setText(store_.tr(L10n::Key::addMyVoice));
    QStringList titles{store_.tr(L10n::Key::studioVoice)};
    // Must grow in step with titles. With the profiles Narrator and Bare the values are none,
    // Narrator's id and Bare's id, so index 2 is Bare. They are rebuilt even when the titles stay
    // equal, since a profile can be replaced by another of the same name.
    values_ = {std::nullopt};
    for (const VoiceProfile& voice : store_.workspace().voices) {
        titles << voice.name;
        values_.push_back(voice.id);
    }
    // Rebuilt only when they change: a choice is still being announced from the menu when this runs.
    if (titles != titles_) picker_->setItems(titles);
    titles_ = titles;
    const VoiceProject* project = store_.project();
    // No project and no chosen voice both give an empty value, which matches entry 0, the studio
    // voice.
    const std::optional<QUuid> voice = project ? project->voiceID : std::nullopt;
    const auto chosen = std::find(values_.begin(), values_.end(), voice);
    // An id without a profile selects nothing (-1) rather than pretend that the studio voice was
    // chosen.
    picker_->setSelectedIndex(chosen == values_.end() ? -1 : int(chosen - values_.begin()));

    const VoiceProfile* profile = chosenProfile(store_);
    badges_->setVisible(profile);
    // Without a profile the badges keep their old texts, which is harmless as their row is hidden.
    if (profile) {
        clip_->setText(durationLabel(profile->duration) + QStringLiteral(" clip"));
        transcript_->setVisible(!profile->transcript.isEmpty());
        transcript_->setText(QStringLiteral("✓ ") + store_.tr(L10n::Key::transcriptAligned));
    }
    note_->setText(store_.tr(profile ? L10n::Key::conditioningNote : L10n::Key::defaultStudioVoiceNote));
}
