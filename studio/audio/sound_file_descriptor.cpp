/*
 * Gives libsndfile a close-on-exec duplicate, which shares its file position with the caller's
 * descriptor.
 */
#include "audio/sound_file_descriptor.h"

#include <fcntl.h>

namespace SoundFileDescriptor {

SNDFILE* open(int fd, int mode, SF_INFO& info) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return nullptr;
    return sf_open_fd(own, mode, &info, SF_TRUE);
}

}  // namespace SoundFileDescriptor
