// The settings page's hardware group: the performance presets, the CPU thread and GPU layer sliders, the memory
// profile and what the engine runs on. Showing the stored values writes nothing: only a card, a slider or the
// picker moved by the user stores a value, so an out-of-range or off-step value stays as stored until then.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

class CapsuleBadge;
class CardFrame;
class MenuPicker;
class PerformancePresetCard;
class QLabel;
class SteppedSlider;
class StudioStore;
class SymbolView;
struct Workspace;

class HardwareGroup : public QWidget {
    Q_OBJECT

public:
    explicit HardwareGroup(StudioStore& store, QWidget* parent = nullptr);

    // The larger of the active core count and 2: the CPU slider's end.
    int coreLimit() const;

private:
    QWidget* presetBlock();
    QWidget* cpuRow();
    QWidget* gpuRow();
    QWidget* memoryRow();
    QWidget* hardwareRow();
    void refresh();
    void refreshPreset();
    void refreshSliders();
    void refreshChips();
    // A change of a hardware field by the user: the preset becomes Custom and the save waits for the last move.
    void storeCustom(const std::function<void(Workspace&)>& edit);

    StudioStore& store_;
    SymbolView* presetSymbol_;
    QLabel* presetLabel_;
    std::vector<PerformancePresetCard*> cards_;
    SteppedSlider* cpuSlider_;
    CapsuleBadge* cpuBadge_;
    SteppedSlider* gpuSlider_;
    CapsuleBadge* gpuBadge_;
    MenuPicker* memoryPicker_;
    QLabel* coresChip_;
    QLabel* memoryChip_;
    CardFrame* engineChip_;
    QLabel* engineState_;
};
