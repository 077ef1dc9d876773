// The looks every view snapshot is rendered in: light, dark, and light with the Burmese interface.
#pragma once

#include <QString>

#include "store/color_scheme.h"

struct Look {
    ColorScheme scheme;
    QString language;
    QString suffix;  // of the snapshot's name
};

inline const Look kLooks[] = {
    {ColorScheme::light, "en", ""},
    {ColorScheme::dark, "en", "-dark"},
    {ColorScheme::light, "my", "-burmese"},
};
