// File open and save panels, window-modal over their parent, answering later through a callback. Tests put a
// scripted fake behind the interface, so that no real panel opens.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

struct FilePanelRequest {
    enum class Mode { openFile, saveFile, chooseFolder };

    Mode mode = Mode::openFile;
    QString message;          // shown as the panel's title
    QString prompt;           // the accept button's label; empty: the panel's own
    QStringList nameFilters;  // such as "Audio (*.wav *.mp3)"; none in folder mode
    QString defaultSuffix;    // added to a saved name typed without one, such as "wav"
    QString directory;        // where the panel starts
    QString selectedFile;     // the proposed name or file
};

// Where save and export-folder panels start: Downloads, or the home folder when there is none.
QString downloadsFolder();

// A save panel for one audio file in `format` ("WAV" or "MP3"), starting in Downloads and proposing fileName.
FilePanelRequest audioSaveRequest(const QString& format, const QString& fileName);

class FilePanels {
public:
    virtual ~FilePanels() = default;

    // Later calls done with the chosen path, or with nothing when the user cancels; never once parent is gone.
    virtual void show(QWidget* parent, const FilePanelRequest& request,
                      std::function<void(std::optional<QString>)> done) = 0;

    static std::shared_ptr<FilePanels> host();
};
