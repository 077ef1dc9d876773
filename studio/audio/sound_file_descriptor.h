// libsndfile's handle on a descriptor the caller keeps. libsndfile 1.2 closes the descriptor it was given when it
// refuses the file, even when told not to; closing it again later would close whatever another thread opened under
// the same number meanwhile. So libsndfile gets a duplicate of its own, closed with its handle or on refusal.
#pragma once

#include <sndfile.h>

namespace SoundFileDescriptor {

// Nothing when the descriptor cannot be duplicated or libsndfile refuses the file; sf_strerror(nullptr) tells why.
SNDFILE* open(int fd, int mode, SF_INFO& info);

}  // namespace SoundFileDescriptor
