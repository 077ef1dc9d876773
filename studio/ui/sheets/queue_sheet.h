// The generation queue: every job, newest first, with the running job's live progress, the actions on single jobs
// and on the whole list, and a player of its own for finished takes that never sounds together with the studio's.
// Rows are kept per job and changed in place. Every way the sheet goes stops its player.
#pragma once

#include <QUuid>
#include <map>
#include <memory>

#include "ui/kit/sheet.h"

class AudioPlayer;
class EmptyState;
class QPushButton;
class QVBoxLayout;
class QueueRow;
class StudioStore;

class QueueSheet final : public Sheet {
    Q_OBJECT

public:
    QueueSheet(StudioStore& store, QWidget* parent);
    ~QueueSheet() override;

    const AudioPlayer& preview() const { return *preview_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildList();
    void refresh();
    void placeRows();
    void play(const QString& take);
    void close();

    StudioStore& store_;
    std::unique_ptr<AudioPlayer> preview_;
    EmptyState* allClear_;
    QVBoxLayout* list_;
    std::map<QUuid, QueueRow*> rows_;
    QPushButton* clearFinished_;
    QPushButton* cancelAll_;
};
