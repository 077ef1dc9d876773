// The studio page: the running job's card, the script column with one card per segment beside the voice inspector,
// the bottom bar and, while shown, the playback bar. The card and the playback bar come and go with a motion. Cards
// are kept by segment id and updated in place, so the editor being typed in keeps its focus, cursor and undo history
// whatever else changes. The window keeps the page between visits: hidden, it follows none of the store's changes
// and catches up as it is shown again.
#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>
#include <optional>

#include "ui/editor/editor_panels.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class Reveal;
class SegmentEditor;
class StudioStore;
class SymbolView;

class StudioEditor : public QWidget {
    Q_OBJECT

public:
    StudioEditor(StudioStore& store, ViewPlatform platform, EditorPanels panels = {}, QWidget* parent = nullptr);

    // The cards in the project's order.
    QList<SegmentEditor*> cards() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* generationCard();
    QWidget* scriptColumn();
    QLayout* headerRow();
    QWidget* engineNotice();
    QWidget* inspectorColumn();
    QWidget* playbackSlot();
    void importDocument();
    // Adds a segment and brings its card into view with the cursor in its text.
    void addSegment();
    void refresh();
    void refreshGenerationCard();
    void refreshCards();
    void refreshPlaybackBar();
    void rebuildPlaybackBar();

    StudioStore& store_;
    ViewPlatform platform_;
    EditorPanels panels_;
    QHBoxLayout* cardBox_;
    Reveal* cardReveal_;
    std::optional<QUuid> revealedJob_;
    QLabel* overline_;
    QPushButton* import_;
    QPushButton* dialogue_;
    QWidget* notice_;
    QWidget* noticeSpinner_;
    SymbolView* noticeWarning_;
    QLabel* noticeText_;
    QVBoxLayout* cardList_;
    QScrollArea* scroll_ = nullptr;
    QHash<QUuid, SegmentEditor*> cards_;
    QWidget* inspector_ = nullptr;
    QWidget* playback_;
    Reveal* playbackReveal_;
    QVBoxLayout* playbackArea_;
    QWidget* playbackBar_ = nullptr;
    std::optional<QUuid> playbackSegment_;
};
