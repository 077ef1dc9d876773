// The exports page: every export the workspace records, newest first, with its companion files, a player of the
// page's own for the audio, and the waveform-video sheet, which belongs to this page rather than to a store flag.
// Rows are built anew on every change, asking the file system again which files exist.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/sheets/audiogram_sheet.h"

class AudioPlayer;
class ExportRow;
class QVBoxLayout;
class StudioStore;
struct ExportRecord;

class ExportsScreen : public QWidget {
    Q_OBJECT

public:
    explicit ExportsScreen(StudioStore& store, QWidget* parent = nullptr);
    ~ExportsScreen() override;

    QList<ExportRow*> rows() const;
    AudioPlayer& preview() const { return *preview_; }
    // The waveform-video sheet while it is shown.
    AudiogramSheet* audiogram() const { return audiogram_; }

private:
    QLayout* topRow();
    void scheduleRefresh();
    void refresh();
    ExportRow* row(const ExportRecord& record);
    void play(const ExportRecord& record);
    void copySubtitles(const ExportRecord& record);
    void presentAudiogram(const ExportRecord& record);
    void closeAudiogram();

    StudioStore& store_;
    std::unique_ptr<AudioPlayer> preview_;
    QWidget* empty_;
    QVBoxLayout* rowList_;
    QPointer<AudiogramSheet> audiogram_;
    bool refreshPending_ = false;
};
