/*
 * Chooses the Burmese text for the workspace language "my", otherwise the English.
 */
#include "ui/editor/language_pair.h"

#include "store/studio_store.h"

QString LanguagePair::in(const StudioStore& store) const {
    return QString::fromUtf8(store.workspace().effectiveLanguage() == QStringLiteral("my") ? burmese : english);
}
