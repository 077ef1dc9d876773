// One finished export on the exports page: a play button, the name with badges for the companion files, the format,
// segment count and date, and buttons for the subtitles, the video, the folder and removal. The row can be dragged
// out as its audio file. It shows one state and announces presses; the page acts on them.
#pragma once

#include <QPoint>

#include "model/export_record.h"
#include "ui/kit/card_frame.h"
#include "ui/pages/export_presence.h"

class RoundSymbolButton;
class StudioStore;

class ExportRow : public CardFrame {
    Q_OBJECT

public:
    ExportRow(const StudioStore& store, ExportRecord record, ExportPresence presence, bool playing,
              QWidget* parent = nullptr);

    const ExportRecord& record() const { return record_; }
    const ExportPresence& presence() const { return presence_; }
    void setPlaying(bool playing);

signals:
    void playPressed();
    void copySubtitlesPressed();
    void openSubtitlesPressed();
    void openVideoPressed();
    void audiogramPressed();
    void revealPressed();
    void removePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QWidget* playButton();
    QWidget* texts();
    QWidget* titleRow();
    void addFileButtons(const StudioStore& store);

    ExportRecord record_;
    ExportPresence presence_;
    RoundSymbolButton* play_;
    QPoint pressedAt_;
};
