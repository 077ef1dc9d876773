// The last stage of the voice-cloning wizard: the reference in one line, the profile's name, the transcript of the
// recording and the speaker's consent.
#pragma once

#include <QWidget>
#include <optional>

class DurationBadge;
class ElidedLabel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class StudioStore;

class WizardDetailsStage : public QWidget {
    Q_OBJECT

public:
    // The transcript starts as the given text; the name as "My narration voice".
    WizardDetailsStage(StudioStore& store, const QString& transcript, QWidget* parent = nullptr);

    void showReference(const std::optional<QString>& source, std::optional<double> duration);

    QString name() const;
    QString transcript() const;
    void setTranscript(const QString& transcript);
    bool permission() const;

    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* transcriptEditor() const { return transcript_; }
    QWidget* transcriptBox() const { return transcriptBox_; }
    QCheckBox* permissionBox() const { return permission_; }
    ElidedLabel* referenceName() const { return referenceName_; }
    DurationBadge* badge() const { return badge_; }

signals:
    // The name or the consent changed.
    void inputsChanged();

private:
    QLayout* summaryRow();
    QLayout* nameRow(StudioStore& store);
    QLayout* transcriptBlock(StudioStore& store);
    void fitTranscriptBox();

    ElidedLabel* referenceName_;
    DurationBadge* badge_;
    QLineEdit* name_;
    QPlainTextEdit* transcript_;
    QWidget* transcriptBox_;
    QCheckBox* permission_;
};
