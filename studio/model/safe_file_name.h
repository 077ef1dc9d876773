// A title turned into text that can serve as one file name.
#pragma once

#include <QString>

// Path separators, colons, NUL and line breaks become "-", the ends are trimmed, an empty result becomes
// "Voiceover", and the name keeps at most 100 characters and 200 bytes of UTF-8.
QString safeFileName(const QString& title);
