/*
 * Shows the workspace's performance settings as preset cards, two sliders and a memory picker,
 * with a row of facts about the machine below. The controls are not the source of the settings: a
 * change by the user edits the workspace, and refresh, requested by workspaceChanged, writes the
 * effective values back into them. Manual changes go through storeCustom, which also switches the
 * preset to custom, while a card calls the store's setPerformancePreset. The methods that build
 * the blocks run once in the constructor and must come before refresh, which fills the labels and
 * cards they create.
 */
#include "ui/pages/hardware_group.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "model/workspace.h"
#include "store/studio_store.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/divider.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/foreground.h"
#include "ui/kit/menu_picker.h"
#include "ui/kit/stepped_slider.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/whole_number.h"
#include "ui/pages/performance_preset_card.h"
#include "ui/pages/setting_row.h"

namespace {

L10n::Key presetLabel(PerformancePreset preset) {
    switch (preset) {
        case PerformancePreset::eco: return L10n::Key::ecoMode;
        case PerformancePreset::balanced: return L10n::Key::balancedMode;
        case PerformancePreset::turbo: return L10n::Key::turboMode;
        case PerformancePreset::custom: return L10n::Key::customMode;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new preset is left out.
    return L10n::Key::balancedMode;
}

// Digits of equal width keep the text from shifting sideways while the number changes under a
// moving slider.
BadgeLook valueBadge(NamedColor hue) {
    return {systemFont(11, QFont::Bold).withEqualWidthDigits(), {8, 3, 8, 3}, {hue, 0.12}, {hue}};
}

// The two ends of the slider's range have wordings of their own; in between the number is spelled
// out, so 12 gives "12/32 Layers". The 32 here must match the upper bound given to the GPU slider
// in the constructor.
QString gpuText(qint64 layers) {
    if (layers == 32) return QStringLiteral("Full GPU (32)");
    if (layers == 0) return QStringLiteral("CPU Only");
    return QStringLiteral("%1/32 Layers").arg(layers);
}

// A slider and its value badge, 10 apart in the row's frame.
QWidget* sliderControl(SteppedSlider* slider, CapsuleBadge* badge) {
    // With both widths fixed, the CPU and GPU rows line up, and a longer badge text does not
    // squeeze its slider.
    slider->setFixedWidth(140);
    badge->setFixedWidth(120);
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(slider);
    row->addWidget(badge);
    return trailingFrame(box);
}

CardFrame* chip(ThemeColor fill) { return new CardFrame({4, fill, std::nullopt}); }

// Installs the layout of an empty chip, so it is called once for each chip. The label starts
// without text and is returned for refreshChips to fill; an empty symbol name leaves the symbol
// out.
QLabel* chipText(CardFrame* chip, const QString& symbol, FontRole font) {
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(4);
    if (!symbol.isEmpty()) row->addWidget(new SymbolView(symbol, 10));
    QLabel* text = styledLabel({}, font);
    row->addWidget(text);
    return text;
}

}  // namespace

// The initialiser list makes the widgets that the block methods then name, connect and place. The
// CPU slider's bounds of 1 to 2 are provisional: the refresh at the end of the constructor sets
// the real limit.
HardwareGroup::HardwareGroup(StudioStore& store, QWidget* parent)
    : QWidget(parent), store_(store), presetSymbol_(new SymbolView({}, 11, NamedColor::brand)),
      presetLabel_(styledLabel({}, systemFont(11, QFont::Bold), NamedColor::brand)),
      cpuSlider_(new SteppedSlider(1, 2, 1)), cpuBadge_(new CapsuleBadge(valueBadge(NamedColor::brand))),
      gpuSlider_(new SteppedSlider(0, 32, 4)), gpuBadge_(new CapsuleBadge(valueBadge(NamedColor::green))),
      memoryPicker_(new MenuPicker) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(16);
    // Each call builds its block, and the order in the list is the order on screen. A divider goes
    // before each block except the first.
    const QList<QWidget*> parts{presetBlock(), cpuRow(), gpuRow(), memoryRow(), hardwareRow()};
    for (QWidget* part : parts) {
        if (part != parts.front()) column->addWidget(new Divider(Qt::Horizontal));
        column->addWidget(part);
    }
    // Changes of the workspace that arrive while the page is hidden are held back by this object
    // instead of updating controls nobody sees.
    auto* lazy = new LazyRefresh(*this, LazyRefresh::Hold::whileHidden, [this] { refresh(); });
    connect(&store_, &StudioStore::workspaceChanged, lazy, &LazyRefresh::request);
    // Engine readiness goes straight to the chips, hidden or not: it concerns none of the other
    // controls, and setting a few texts and colours is little work.
    connect(&store_, &StudioStore::engineReadyChanged, this, &HardwareGroup::refreshChips);
    refresh();
}

// At least 2, so that the slider, which starts at 1, always has a range to move in. The slider,
// its badge and the cores chip all take the limit from here and therefore agree.
int HardwareGroup::coreLimit() const { return std::max(store_.platform().system->activeCores(), 2); }

QWidget* HardwareGroup::presetBlock() {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(styledLabel(store_.tr(L10n::Key::performancePreset), TextStyle::callout.weighted(QFont::Medium)));
    QLabel* caption =
        wrappedLabel(QStringLiteral("Presets configure CPU threads, GPU offload, and memory purge behavior."),
                     TextStyle::caption, NamedColor::secondary);
    texts->addWidget(caption);
    auto* badge = new CardFrame({11, ThemeColor(NamedColor::brand, 0.12), std::nullopt});
    badge->setObjectName(QStringLiteral("presetBadge"));
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(10, 4, 10, 4);
    badgeRow->setSpacing(5);
    badgeRow->addWidget(presetSymbol_);
    presetLabel_->setObjectName(QStringLiteral("presetLabel"));
    badgeRow->addWidget(presetLabel_);
    auto* header = new QHBoxLayout;
    header->addLayout(texts, 1);
    header->addSpacing(16);
    header->addWidget(badge, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(8);
    for (PerformancePreset preset : PerformancePresetInfo::allCases) {
        // The cards belong to the block through its layout; cards_ only points to them, so that
        // refreshPreset can mark the selected one.
        auto* card = new PerformancePresetCard(preset, store_.tr(presetLabel(preset)));
        card->setObjectName(QStringLiteral("preset") + PerformancePresetInfo::rawValue(preset));
        // The click does not mark the card itself. The selection follows from the workspace in
        // refreshPreset, so the cards cannot disagree with it.
        connect(card, &QAbstractButton::clicked, this, [this, preset] { store_.setPerformancePreset(preset); });
        cards->addWidget(card);
        cards_.push_back(card);
    }
    column->addLayout(cards);
    return block;
}

QWidget* HardwareGroup::cpuRow() {
    cpuSlider_->setObjectName(QStringLiteral("cpuSlider"));
    cpuSlider_->setAccessibleName(store_.tr(L10n::Key::cpuThreads));
    cpuBadge_->setObjectName(QStringLiteral("cpuBadge"));
    connect(cpuSlider_, &SteppedSlider::moved, this, [this](double value) {
        // The slider reports a double, and the number is made whole before the edit runs: 6.0 is
        // stored as 6.
        storeCustom([n = wholeNumber(value, Rounding::towardZero)](Workspace& w) { w.cpuThreads = n; });
    });
    return settingRow(store_.tr(L10n::Key::cpuThreads), store_.tr(L10n::Key::cpuThreadsSubtitle),
                      sliderControl(cpuSlider_, cpuBadge_));
}

QWidget* HardwareGroup::gpuRow() {
    gpuSlider_->setObjectName(QStringLiteral("gpuSlider"));
    gpuSlider_->setAccessibleName(store_.tr(L10n::Key::gpuLayers));
    gpuBadge_->setObjectName(QStringLiteral("gpuBadge"));
    connect(gpuSlider_, &SteppedSlider::moved, this, [this](double value) {
        storeCustom([n = wholeNumber(value, Rounding::towardZero)](Workspace& w) {
            w.gpuLayers = n;
            // Set in the same edit as the layers, so the two are not stored apart: 0 layers gives
            // true, 4 gives false.
            w.useCPU = n == 0;
        });
    });
    return settingRow(store_.tr(L10n::Key::gpuLayers), store_.tr(L10n::Key::gpuLayersSubtitle),
                      sliderControl(gpuSlider_, gpuBadge_));
}

QWidget* HardwareGroup::memoryRow() {
    memoryPicker_->setObjectName(QStringLiteral("memoryPicker"));
    memoryPicker_->setAccessibleName(QStringLiteral("Memory Profile"));
    // The order has to be that of MemoryProfileInfo::allCases. The handler below uses the chosen
    // index to look up the profile there, and refreshSliders turns the effective profile back into
    // an index.
    memoryPicker_->setItems({store_.tr(L10n::Key::memoryConservation), store_.tr(L10n::Key::memoryStandard),
                             store_.tr(L10n::Key::memoryTurbo)});
    connect(memoryPicker_, &MenuPicker::activated, this, [this](int index) {
        // The workspace holds the profile as its raw text, so the index goes no further than this
        // handler.
        const QString raw = MemoryProfileInfo::rawValue(MemoryProfileInfo::allCases.at(size_t(index)));
        storeCustom([raw](Workspace& w) { w.memoryProfile = raw; });
    });
    return settingRow(store_.tr(L10n::Key::memoryProfile),
                      QStringLiteral("Control working RAM buffer release after each take generation."),
                      trailingFrame(memoryPicker_));
}

// Creates the three chips without their texts. refreshChips writes through the pointers set here,
// so it must not run before this method.
QWidget* HardwareGroup::hardwareRow() {
    CardFrame* cores = chip(NamedColor::controlBackground);
    coresChip_ = chipText(cores, QStringLiteral("cpu"), TextStyle::caption2.weighted(QFont::Medium));
    coresChip_->setObjectName(QStringLiteral("coresChip"));
    CardFrame* memory = chip(NamedColor::controlBackground);
    memoryChip_ = chipText(memory, QStringLiteral("memorychip"), TextStyle::caption2.weighted(QFont::Medium));
    memoryChip_->setObjectName(QStringLiteral("memoryChip"));
    // The frame is kept as well as its label, because refreshChips changes its fill along with the
    // engine's state; the other two chips keep theirs.
    engineChip_ = chip(NamedColor::controlBackground);
    engineState_ = chipText(engineChip_, {}, TextStyle::caption2.weighted(QFont::Bold));
    engineState_->setObjectName(QStringLiteral("engineChip"));
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QWidget* c : {static_cast<QWidget*>(cores), static_cast<QWidget*>(memory), static_cast<QWidget*>(engineChip_)})
        row->addWidget(c);
    return settingRow(store_.tr(L10n::Key::hardwareDiagnostics),
                      QStringLiteral("Host hardware and unified memory allocated for offline voice engine."),
                      trailingFrame(box));
}

void HardwareGroup::refresh() {
    refreshPreset();
    refreshSliders();
    refreshChips();
}

void HardwareGroup::refreshPreset() {
    const PerformancePreset preset = store_.workspace().effectivePerformancePreset();
    presetSymbol_->setSymbol(PerformancePresetInfo::icon(preset));
    presetLabel_->setText(store_.tr(presetLabel(preset)));
    // Goes over all cards, so the one selected before is cleared in the same pass.
    for (PerformancePresetCard* card : cards_) card->setSelected(card->preset() == preset);
}

void HardwareGroup::refreshSliders() {
    const Workspace& w = store_.workspace();
    const int limit = coreLimit();
    // The bounds come before the value, so that the value is shown against the current limit and
    // not the previous one.
    cpuSlider_->setBounds(1, limit);
    // The moved handlers are meant for the user's own changes: if showing a value set them off, a
    // refresh would store the custom preset over the chosen one.
    cpuSlider_->showValue(double(w.effectiveCpuThreads()));
    cpuBadge_->setText(QStringLiteral("%1 / %2 Cores").arg(w.effectiveCpuThreads()).arg(limit));
    // Read once for the slider, the badge's colour and its text, which therefore agree: 0 gives an
    // orange "CPU Only", 32 a green "Full GPU (32)".
    const qint64 layers = w.effectiveGpuLayers();
    gpuSlider_->showValue(double(layers));
    gpuBadge_->setLook(valueBadge(layers == 0 ? NamedColor::orange : NamedColor::green));
    gpuBadge_->setText(gpuText(layers));
    // Relies on the enum's values running from 0 in the order of the picker's items.
    memoryPicker_->setSelectedIndex(int(w.effectiveMemoryProfile()));
}

void HardwareGroup::refreshChips() {
    coresChip_->setText(QStringLiteral("%1 Cores").arg(coreLimit()));
    memoryChip_->setText(QStringLiteral("%1 GB RAM").arg(store_.memoryGB()));
    const bool ready = store_.engineReady();
    // One hue serves both the text and the chip's fill, so the two change together.
    const NamedColor hue = ready ? NamedColor::green : NamedColor::orange;
    engineState_->setText(ready ? QStringLiteral("Verified") : QStringLiteral("Checking"));
    setForeground(*engineState_, hue);
    // Replaces the whole look, not just the fill, so the 4 and the missing last value repeat what
    // chip gave the frame.
    engineChip_->setLook({4, ThemeColor(hue, 0.12), std::nullopt});
}

// The shared path of the two sliders and the memory picker. Moving the CPU slider to 6 while a
// named preset is active stores 6 threads and the custom preset together.
void HardwareGroup::storeCustom(const std::function<void(Workspace&)>& edit) {
    store_.editWorkspace([&](Workspace& w) {
        edit(w);
        // Comes after the caller's change and within the same edit, so a manual value is not
        // stored under the name of a preset.
        w.performancePreset = PerformancePresetInfo::rawValue(PerformancePreset::custom);
    });
    // Saving follows the edit, so that it takes in both the value and the preset.
    store_.save(false);
}
