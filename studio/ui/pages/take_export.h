// Exporting one take of the history as WAV or MP3 to a place the user picks in a save panel.
#pragma once

#include <QString>

class FilePanels;
class QWidget;
class StudioStore;
struct HistoryEntry;

namespace TakeExport {

// The segment name and the take's short local date and time, safe as a file name, with the format's extension:
// "Opening 3-1-25 9.30 AM.wav".
QString suggestedName(const HistoryEntry& entry, const QString& format);
// Opens the save panel in Downloads and exports to the chosen file; the store reports every outcome. format is
// "WAV" or "MP3".
void run(StudioStore& store, FilePanels& panels, QWidget* parent, const HistoryEntry& entry, const QString& format);

}  // namespace TakeExport
