// The card of one script segment: its number, name, status, generate button and menu, pause buttons and tempo
// chips, script editor and footer, then its progress banner and take history. The card follows its segment by id:
// the page keeps one card per segment and updates it in place, so the editor being typed in keeps its focus, cursor
// and undo history whatever else changes.
#pragma once

#include <QUuid>
#include <optional>

#include "model/pronunciation_rule.h"
#include "model/quality.h"
#include "model/segment.h"
#include "model/voice_job.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/view_platform.h"

class CapsuleBadge;
class LimitedLineEdit;
class LimitedTextEdit;
class QLabel;
class QMenu;
class QPushButton;
class StudioStore;

class SegmentEditor : public CardFrame {
    Q_OBJECT

public:
    SegmentEditor(StudioStore& store, ViewPlatform platform, const Segment& segment, int index, int totalSegments,
                  QWidget* parent = nullptr);

    const QUuid& segmentID() const { return segment_.id; }
    void setPosition(int index, int totalSegments);
    bool active() const;

    // The menu as the user would open it now.
    QMenu* segmentMenu();
    LimitedLineEdit* nameField() const { return name_; }
    LimitedTextEdit* scriptEditor() const { return editor_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Everything of the store the card shows; a change elsewhere leaves it equal and the card untouched.
    struct Shown {
        Segment segment;
        int index = 0;
        int total = 0;
        bool active = false;
        std::optional<JobStatus> job;
        bool engineReady = false;
        bool hasProject = false;
        std::optional<QUuid> voiceID;
        QString voiceName;
        Quality quality = Quality::balanced;
        QString delivery;
        double speed = 1;
        double pitch = 0;
        std::optional<std::vector<PronunciationRule>> dictionary;

        bool operator==(const Shown&) const = default;
    };

    Shown shownNow() const;
    QLayout* headerRow();
    QLayout* pauseRow();
    QWidget* scriptBox();
    QLayout* footerRow();
    void fillMenu();
    void refresh();
    void render();
    // The card's segment in the selected project, if it is there.
    const Segment* storedSegment() const;
    // The field shows what the store holds: an edit the store refused brings it back on the next turn.
    void keepStored(QString Segment::*field, const QString& typed);
    void refreshStatus(bool hasJob);
    void refreshChips();
    void appendPause(const QString& tag);
    void deleteSegment();

    StudioStore& store_;
    ViewPlatform platform_;
    // The segment as the store last showed it; it stands in once the store has none with the id.
    Segment segment_;
    int index_;
    int total_;
    QLabel* number_;
    CardFrame* numberBox_;
    LimitedLineEdit* name_;
    CardFrame* status_;
    QLabel* statusText_;
    CardFrame* jobBadge_;
    QWidget* jobSpinner_;
    QWidget* jobClock_;
    QLabel* jobText_;
    QPushButton* generate_;
    QMenu* menu_;
    CapsuleBadge* speedChip_;
    CapsuleBadge* pitchChip_;
    CardFrame* editorBox_;
    LimitedTextEdit* editor_;
    QLabel* footer_;
    QPushButton* select_;
    std::optional<Shown> shown_;
    // While the editor is being brought to the store's text, its change is not an edit of the user's.
    bool syncing_ = false;
};
