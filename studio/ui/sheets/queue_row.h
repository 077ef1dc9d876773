// One job of the generation queue: its status symbol and badge, segment, project and text, the live progress while
// it runs (its message otherwise), and the actions its status allows. Given the job's newer state it changes in
// place; progress ticks reach only the row of the running job, and its elapsed time is redrawn every second.
#pragma once

#include <QUuid>
#include <optional>

#include "model/voice_job.h"
#include "ui/kit/card_frame.h"

class AudioPlayer;
class CapsuleBadge;
class ClampedLabel;
class ElidedLabel;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class StudioStore;
class SymbolView;

class QueueRow final : public CardFrame {
    Q_OBJECT

public:
    // preview: the sheet's own player, whose state the play button shows.
    QueueRow(StudioStore& store, const AudioPlayer& preview, QWidget* parent = nullptr);

    const QUuid& jobID() const { return job_.id; }
    void setJob(const VoiceJob& job);

signals:
    void playRequested(const QString& take);
    void historyRequested();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildProgress();
    QLayout* buildActions();
    void refreshProgress();
    void refreshElapsed();
    void refreshPlay();

    StudioStore& store_;
    const AudioPlayer& preview_;
    VoiceJob job_;
    std::optional<QString> take_;
    SymbolView* icon_;
    ElidedLabel* segment_;
    ElidedLabel* project_;
    CapsuleBadge* badge_;
    ClampedLabel* text_;
    QLabel* message_;
    QWidget* progress_;
    QLabel* progressMessage_;
    QLabel* elapsed_;
    QLabel* left_;
    QLabel* percent_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    QPushButton* play_;
    QPushButton* history_;
    QPushButton* retry_;
    QPushButton* log_;
    QTimer* ticker_;
};
