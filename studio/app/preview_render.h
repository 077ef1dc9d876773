// The preview mode: fixed states of the studio's interface rendered in order into PNG files, no window shown.
#pragma once

#include <QString>

namespace PreviewRender {

// output: the folder, made with its parents. Opens the library of $FENNIMAR_LIBRARY, else the default one, under
// its lock and creates the store on it as the studio does; every later change of state stays in memory. Throws
// the first failure (a library in use among them, before anything is written); images written before it stay.
// Ends with "Rendered previews to <output>" on the output stream.
void run(const QString& output);

}  // namespace PreviewRender
