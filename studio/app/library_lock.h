// One studio per library: Linux does not keep a second instance away, so a lock file in the library's root does.
#pragma once

#include <QLockFile>

class LocalLibrary;

class LibraryLock {
public:
    // Holds the lock until destroyed. Throws VoiceError when a live process holds it; one whose process is gone is
    // taken over. A library where no lock can be written is not refused: it is not held, and the studio must open
    // the library read-only, since two studios may then share it.
    explicit LibraryLock(const LocalLibrary& library);
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    bool held() const { return held_; }

private:
    QLockFile file_;
    bool held_ = false;
};
