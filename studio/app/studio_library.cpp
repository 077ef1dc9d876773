/*
 * Reads the library choice from the environment; a variable set but empty gives an empty string,
 * not nothing.
 */
#include "app/studio_library.h"

std::optional<QString> StudioLibrary::chosenRoot() {
    if (!qEnvironmentVariableIsSet("FENNIMAR_LIBRARY")) return std::nullopt;
    return qEnvironmentVariable("FENNIMAR_LIBRARY");
}
