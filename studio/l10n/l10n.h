// Interface texts by key and language code, with the fallback to English.
#pragma once

#include <QString>
#include <QStringView>

#include "l10n/keys.h"
#include "l10n/language.h"

namespace L10n {

// The code must equal a table's code exactly (no case folding, no region or script matching);
// any other code, and any key the table leaves out, gives the English text. Allocates nothing.
const char* utf8Text(Key key, QStringView code);

inline QString tr(Key key, QStringView code) { return QString::fromUtf8(utf8Text(key, code)); }

}  // namespace L10n
