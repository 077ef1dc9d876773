// The paragraph a speaker reads aloud for a voice sample, in each reading language; the wizard uses it
// as the sample's transcript too, so recording and transcript match.
#pragma once

#include <QString>

namespace CalibrationScripts {

extern const QString englishScript;
extern const QString burmeseScript;

// The paragraph for a language code, compared caselessly; an unknown code (a regional form included) reads
// the English one.
QString script(const QString& languageCode);

}  // namespace CalibrationScripts
