/*
 * Takes the library's lock file in one attempt, without waiting.
 */
#include "app/library_lock.h"

#include "model/local_library.h"
#include "model/voice_error.h"

LibraryLock::LibraryLock(const LocalLibrary& library) : file_(library.root() + QStringLiteral("/fennimar.lock")) {
    // A live studio's lock never goes stale by age.
    file_.setStaleLockTime(0);
    held_ = file_.tryLock(0);
    // Only a lock held elsewhere is refused; a permission or other error leaves held_ false and
    // the object usable.
    if (held_ || file_.error() != QLockFile::LockFailedError) return;
    throw VoiceError(QStringLiteral("Another Fennimar Voice is already using the library at %1.").arg(library.root()));
}
