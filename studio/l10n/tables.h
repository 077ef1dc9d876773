// The per-language text tables. Each answers the keys it translates and gives nullptr for the
// rest, which then show their English text; english() answers every key.
#pragma once

#include "l10n/keys.h"

namespace L10n::Tables {

const char* english(Key key);
const char* burmese(Key key);
const char* thai(Key key);
const char* chineseSimplified(Key key);
const char* japanese(Key key);
const char* vietnamese(Key key);
const char* korean(Key key);
const char* spanish(Key key);
const char* french(Key key);
const char* german(Key key);
const char* russian(Key key);
const char* portuguese(Key key);
const char* italian(Key key);
const char* indonesian(Key key);
const char* hindi(Key key);
const char* arabic(Key key);
const char* turkish(Key key);
const char* chineseTraditional(Key key);
const char* filipino(Key key);

}  // namespace L10n::Tables
