// Mastering of the project: loudness normalisation with its target and limiter note, the trimming of long pauses and
// the background music. Without a project, or with normalisation on, the group below the switch is shown; switching
// normalisation off hides it and keeps its stored values.
#pragma once

#include <QStringList>
#include <QWidget>

#include "ui/kit/view_platform.h"

class MenuPicker;
class MusicBlock;
class QLabel;
class StudioStore;
class SwitchButton;

class MasteringSection : public QWidget {
    Q_OBJECT

public:
    MasteringSection(StudioStore& store, const ViewPlatform& platform, QWidget* parent = nullptr);

    void refresh();

    SwitchButton* normalizeSwitch() const { return normalize_; }
    QWidget* group() const { return group_; }
    MenuPicker* loudness() const { return loudness_; }
    SwitchButton* trimSwitch() const { return trim_; }
    QLabel* trimTitle() const { return trimTitle_; }
    QLabel* trimDescription() const { return trimDescription_; }
    MusicBlock* music() const { return music_; }

private:
    QWidget* buildGroup(const ViewPlatform& platform);

    StudioStore& store_;
    QLabel* title_;
    SwitchButton* normalize_;
    QWidget* group_;
    QLabel* loudnessLabel_;
    MenuPicker* loudness_;
    QStringList targetTitles_;
    QLabel* limiter_;
    QLabel* trimTitle_;
    QLabel* trimDescription_;
    SwitchButton* trim_;
    MusicBlock* music_;
};
