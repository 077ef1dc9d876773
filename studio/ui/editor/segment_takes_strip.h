// A segment's take history under its card: a header, then one row per take, newest first, with play, use, star,
// export, reveal and a confirmed move to the Trash. Nothing while the segment has no takes. Rows are kept, keyed by
// take, and built again only when what they show changes.
#pragma once

#include <QUuid>
#include <QWidget>
#include <optional>

#include "model/audio_take.h"
#include "ui/editor/take_row.h"
#include "ui/kit/keyed_rows.h"
#include "ui/kit/view_platform.h"

class LazyRefresh;
class QLabel;
class QVBoxLayout;
class StudioStore;

class SegmentTakesStrip : public QWidget {
    Q_OBJECT

public:
    SegmentTakesStrip(StudioStore& store, ViewPlatform platform, const QUuid& segmentID, QWidget* parent = nullptr);

private:
    // What a row shows.
    struct Shown {
        AudioTake take;
        TakeRowState state;
        QString voiceName;
        bool operator==(const Shown&) const = default;
    };

    void refresh();
    TakeRow* makeRow(const Shown& shown);
    void play(const AudioTake& take, bool active);
    void choose(const AudioTake& take, bool autoplay);
    void exportTake(const AudioTake& take, int number, const QString& format);
    void trash(const AudioTake& take);
    // Nothing for a stored path that leads out of the library.
    std::optional<QString> fileOf(const AudioTake& take) const;

    StudioStore& store_;
    ViewPlatform platform_;
    QUuid segmentID_;
    QString segmentName_;
    QLabel* header_;
    QVBoxLayout* list_;
    LazyRefresh* refresh_;
    KeyedRows<QUuid, Shown, TakeRow> rows_;
};
