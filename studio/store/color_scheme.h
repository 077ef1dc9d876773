// A fixed colour scheme for the window; the studio follows the system's when none is chosen.
#pragma once

enum class ColorScheme { light, dark };
