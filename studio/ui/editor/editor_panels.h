// The studio page's parts that other views provide: the voice inspector of its right column and the playback bar
// under it. A part without a factory keeps its place empty.
#pragma once

#include <QUuid>
#include <functional>
#include <optional>

#include "ui/kit/view_platform.h"

class AudioPlayer;
class QWidget;
class StudioStore;

struct EditorPanels {
    std::function<QWidget*(StudioStore&, ViewPlatform)> inspector;
    std::function<QWidget*(StudioStore&, AudioPlayer&, std::optional<QUuid> segment)> playbackBar;
};
