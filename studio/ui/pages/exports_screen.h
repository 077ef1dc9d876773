// The exports page: every export the workspace records, newest first, with its companion files, a player of the
// page's own for the audio, and the waveform-video sheet, which belongs to this page rather than to a store flag.
// Rows are built as the page is scrolled towards them. Every change of the workspace and every show asks the file
// system again which files of the built rows exist; only rows whose record, files or playback changed are touched. Each show starts the page with its player empty, no sheet and at
// the top.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/kit/keyed_rows.h"
#include "ui/pages/export_presence.h"
#include "ui/sheets/audiogram_sheet.h"

class AudioPlayer;
class ExportRow;
class LazyRefresh;
class QScrollArea;
class QVBoxLayout;
class RowBatches;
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Shown {
        ExportRecord record;
        ExportPresence presence;
        bool playing = false;
        bool operator==(const Shown&) const = default;
    };

    QLayout* topRow();
    void refresh();
    ExportRow* row(const Shown& shown);
    void play(const ExportRecord& record);
    void copySubtitles(const ExportRecord& record);
    void presentAudiogram(const ExportRecord& record);
    void closeAudiogram();

    StudioStore& store_;
    std::unique_ptr<AudioPlayer> preview_;
    QWidget* empty_;
    QVBoxLayout* rowList_;
    QScrollArea* scroll_;
    RowBatches* batches_ = nullptr;
    LazyRefresh* refresh_;
    KeyedRows<QUuid, Shown, ExportRow> rows_;
    QPointer<AudiogramSheet> audiogram_;
};
