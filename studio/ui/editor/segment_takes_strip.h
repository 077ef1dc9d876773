// A segment's take history under its card: a header, then one row per take, newest first, with play, use, star,
// export, reveal and a confirmed move to the Trash. Nothing while the segment has no takes. Rows are kept, keyed by
// take, and show a change in place. In a scroll area only the rows in or near its view are built, the others
// standing in as empty space of their height, and the row holding the focus or an open menu stays; a strip made
// with a parent builds its rows as it shows, one standing alone builds them at once.
#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>
#include <optional>
#include <vector>

#include "model/audio_take.h"
#include "ui/editor/take_row.h"
#include "ui/kit/keyed_rows.h"
#include "ui/kit/view_platform.h"

class LazyRefresh;
class QLabel;
class QLayout;
class QVBoxLayout;
class ScrollReach;
class StudioStore;

class SegmentTakesStrip : public QWidget {
    Q_OBJECT

public:
    SegmentTakesStrip(StudioStore& store, ViewPlatform platform, const QUuid& segmentID, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What a row shows.
    struct Shown {
        AudioTake take;
        TakeRowState state;
        QString voiceName;
        bool operator==(const Shown&) const = default;
    };

    void refresh();
    void place();
    // The rows to build: those within reach and the one holding the focus or an open menu, top to bottom.
    std::vector<std::size_t> wanted() const;
    std::optional<std::size_t> held() const;
    int heightOf(std::size_t index) const;
    void forgetGoneHeights();
    int listTop() const;
    void layOut(const std::vector<std::size_t>& indexes, const std::vector<TakeRow*>& rows);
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
    QWidget* fullHistory_ = nullptr;
    QLayout* headerRow_ = nullptr;
    QVBoxLayout* list_;
    LazyRefresh* refresh_;
    ScrollReach* reach_;
    KeyedRows<QUuid, Shown, TakeRow> rows_;
    // Every take's row as it would show, newest first.
    std::vector<Shown> shown_;
    std::vector<TakeRow*> placed_;
    // The empty space standing for each run of rows not built.
    std::vector<QWidget*> gaps_;
    // Each built row's height by take, and that of the first row built, which rows never built are taken to have.
    QHash<QUuid, int> heights_;
    int usualHeight_ = 0;
    bool placing_ = false;
    bool placeable_;
};
