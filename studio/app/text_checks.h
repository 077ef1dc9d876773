// The studio's text processing: the pronunciation dictionary as the store edits it, subtitle times and files,
// the export record's subtitle paths, pause tags, dialogue and document import, and the calibration scripts.
#pragma once

#include "app/check_list.h"

class StudioStore;

namespace TextChecks {

// On the suite store: ends with the built-in rules stored as its dictionary.
void dictionary(StudioStore& store, CheckList& list);
void subtitles(CheckList& list);
void pauseTags(CheckList& list);
void dialogueAndImport(CheckList& list);
void calibration(CheckList& list);

}  // namespace TextChecks
