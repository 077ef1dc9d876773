// Exporting one take as WAV or MP3 to a place the user picks in a save panel.
#pragma once

#include <QString>

class FilePanels;
class QWidget;
class StudioStore;
struct AudioTake;
struct HistoryEntry;

namespace TakeExport {

// The segment name and the take's short local date and time, safe as a file name, with the format's extension:
// "Opening 3-1-25 9.30 AM.wav".
QString suggestedName(const HistoryEntry& entry, const QString& format);
// Opens the save panel in Downloads with the file name suggested and exports the take there under name; the store
// reports every outcome. format is "WAV" or "MP3".
void run(StudioStore& store, FilePanels& panels, QWidget* parent, const AudioTake& take, const QString& name,
         const QString& fileName, const QString& format);

}  // namespace TakeExport
