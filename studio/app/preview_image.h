// One preview image: a view hosted off screen in a frameless frame of an exact size, drawn and written as PNG.
#pragma once

#include <QSize>
#include <QString>
#include <memory>

#include "store/color_scheme.h"

class QWidget;
class StudioStore;

struct PreviewFrame {
    QString name;  // of the image, without ".png"
    QSize size;    // in pixels, at device pixel ratio 1
    int padding = 0;
};

namespace PreviewImage {

// The store's scheme when the workspace names one, else fallback, sets the palette; the view fills the frame
// inside its padding, on the window background. The view's start-up runs for 0.08 s, then the engine is shown
// ready again and the frame drawn. Writes folder/name.png, replacing a file of that name; throws VoiceError for a
// bitmap or PNG that cannot be made and for a file that cannot be written.
void write(std::unique_ptr<QWidget> view, StudioStore& store, const PreviewFrame& frame, const QString& folder,
           ColorScheme fallback);

// Lets the event loop run for 0.08 s.
void settle();
// Engine ready, not checking, "Ready".
void showEngineReady(StudioStore& store);

}  // namespace PreviewImage
