// One card of the performance presets: the preset's symbol and label on a rounded card, tinted when it is the
// preset in effect.
#pragma once

#include <QAbstractButton>

#include "model/performance_preset.h"

class PerformancePresetCard : public QAbstractButton {
    Q_OBJECT

public:
    PerformancePresetCard(PerformancePreset preset, const QString& label, QWidget* parent = nullptr);

    PerformancePreset preset() const { return preset_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    PerformancePreset preset_;
    bool selected_ = false;
};
