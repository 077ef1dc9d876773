/*
 * Turns an environment variable into a flag: "01" is off, "no" is on.
 */
#include "env_switch.h"

#include <cstdlib>

namespace lm {

bool env_switch(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] != '\0' && v[0] != '0';
}

}  // namespace lm
