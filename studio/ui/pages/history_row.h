// One take on the history page: play, segment and project, script, when and how it was made, the star and the
// take's actions. Playing and deleting go back to the page; everything else goes through the store. Dragging the
// row carries the take's file.
#pragma once

#include <QFont>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

#include "model/history_entry.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/view_platform.h"

class AudioPlayer;
class QMenu;
class QProgressBar;
class QToolButton;
class RoundSymbolButton;
class StudioStore;
class SymbolButton;

class HistoryRow : public CardFrame {
    Q_OBJECT

public:
    HistoryRow(StudioStore& store, HistoryEntry entry, AudioPlayer& player, ViewPlatform platform,
               std::function<void()> remove, std::function<void()> play, QWidget* parent = nullptr);

    // The title line's names as the row draws them, for reckoning its height without a row.
    static QFont segmentFont();
    static QFont projectFont();
    static QString projectText(const QString& projectName);

    const HistoryEntry& entry() const { return entry_; }
    // The name of the take's voice as the row was built.
    const QString& voiceName() const { return voiceName_; }
    // Takes a new state of its take in place when only the star or the use changed; false for anything else.
    bool setEntry(const HistoryEntry& entry);
    bool fileExists() const { return exists_; }
    RoundSymbolButton* playButton() const { return play_; }
    SymbolButton* starButton() const { return star_; }
    QProgressBar* progress() const { return progress_; }
    QMenu* actionsMenu() const { return actions_; }
    QMenu* contextMenu() const { return context_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QWidget* titleLine();
    QWidget* metadataLine();
    void buildMenus();
    void showStar();
    // Follows the page's player: the play symbol, the border and the progress bar of the current row.
    void showPlayback();

    StudioStore& store_;
    HistoryEntry entry_;
    QString voiceName_;
    AudioPlayer& player_;
    ViewPlatform platform_;
    std::function<void()> remove_;
    std::optional<QString> file_;
    bool exists_;
    RoundSymbolButton* play_;
    SymbolButton* star_;
    QWidget* inUse_;
    QProgressBar* progress_;
    QMenu* actions_;
    QMenu* context_;
    QToolButton* more_;
    QPoint pressedAt_;
};
