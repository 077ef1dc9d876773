// The second stage of the voice-cloning wizard: the calibration script to read in a chosen language, recording or
// importing the reference, its grade and its preview. It shows the wizard's state and announces the user's actions;
// the wizard does them.
#pragma once

#include <QWidget>
#include <optional>
#include <vector>

class CalibrationChip;
class DurationBadge;
class ElidedLabel;
class MenuPicker;
class QLabel;
class QPushButton;
class StudioStore;
class SymbolView;
class VoiceRecorder;

struct WizardReference {
    std::optional<QString> source;
    std::optional<double> duration;
    QString calibrationLanguage;
};

class WizardReferenceStage : public QWidget {
    Q_OBJECT

public:
    WizardReferenceStage(StudioStore& store, const VoiceRecorder& recorder, QWidget* parent = nullptr);

    void refresh(const WizardReference& reference);

    MenuPicker* languageMenu() const { return languageMenu_; }
    const std::vector<CalibrationChip*>& chips() const { return chips_; }
    QLabel* script() const { return script_; }
    QLabel* headline() const { return headline_; }
    SymbolView* icon() const { return icon_; }
    ElidedLabel* fileName() const { return fileName_; }
    DurationBadge* badge() const { return badge_; }
    QPushButton* recordButton() const { return record_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* previewButton() const { return preview_; }

signals:
    void languageChosen(const QString& code);
    void autoFillRequested();
    void recordPressed();
    void importPressed();
    void previewPressed();

private:
    QWidget* calibrationCard();
    QWidget* chipRow();
    QWidget* sourceColumn();
    QLayout* buttonRow();

    StudioStore& store_;
    const VoiceRecorder& recorder_;
    MenuPicker* languageMenu_;
    QPushButton* autoFill_;
    std::vector<CalibrationChip*> chips_;
    QLabel* script_;
    SymbolView* icon_;
    QLabel* headline_;
    QWidget* sourceBox_;
    ElidedLabel* fileName_;
    DurationBadge* badge_;
    QPushButton* record_;
    QPushButton* import_;
    QPushButton* preview_;
};
