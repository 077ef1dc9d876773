// The entry of fennimar-voice: the installation self-test, the interface previews, or the window application.
#pragma once

namespace FennimarLauncher {

// The process's exit status. The two command-line modes run offscreen (unless QT_QPA_PLATFORM says otherwise),
// show no window and print their failure on the error stream with its prefix; nothing goes to the output stream
// from here.
int main(int argc, char** argv);

}  // namespace FennimarLauncher
