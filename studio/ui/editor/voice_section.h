// The voice rows of the inspector: the voice picker (the studio voice, then the cloned voices in stored order), the
// button that opens the voice-cloning wizard, and a summary of the chosen cloned voice or the studio voice's note.
#pragma once

#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <optional>
#include <vector>

class CapsuleBadge;
class MenuPicker;
class QLabel;
class QPushButton;
class StudioStore;

class VoiceSection : public QWidget {
    Q_OBJECT

public:
    explicit VoiceSection(StudioStore& store, QWidget* parent = nullptr);

    void refresh();

    MenuPicker* picker() const { return picker_; }
    QPushButton* addVoiceButton() const { return addVoice_; }
    CapsuleBadge* clipBadge() const { return clip_; }
    CapsuleBadge* transcriptBadge() const { return transcript_; }
    QLabel* note() const { return note_; }

private:
    StudioStore& store_;
    QLabel* heading_;
    MenuPicker* picker_;
    QPushButton* addVoice_;
    QWidget* badges_;
    CapsuleBadge* clip_;
    CapsuleBadge* transcript_;
    QLabel* note_;
    // The picker's values: none for the studio voice, then the profiles' ids.
    std::vector<std::optional<QUuid>> values_;
    QStringList titles_;
};
