// A language chip of the calibration script: a capsule with the language's flag and name that chooses its code.
#pragma once

#include <QAbstractButton>

class CalibrationChip : public QAbstractButton {
    Q_OBJECT

public:
    // The label of the language list's row for the code, or a space and the code when the list lacks it.
    explicit CalibrationChip(const QString& code, QWidget* parent = nullptr);

    const QString& code() const { return code_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;

    QString code_;
    bool selected_ = false;
};
