// One studio per library: Linux does not keep a second instance away, so a lock file in the library's root does.
#pragma once

#include <QLockFile>

class LocalLibrary;

class LibraryLock {
public:
    // Holds the lock until destroyed. Throws VoiceError when a live process holds it; one whose process is gone is
    // taken over. A library where no lock can be written is one the store cannot write either: it is not refused.
    explicit LibraryLock(const LocalLibrary& library);
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

private:
    QLockFile file_;
};
