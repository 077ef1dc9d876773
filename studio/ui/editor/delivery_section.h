// The delivery rows of the inspector: the heading with the preset library's button, the delivery field (at most 180
// characters, never a ")"), six preset chips and the guidance note.
#pragma once

#include <QWidget>
#include <vector>

class DeliveryChip;
class LimitedTextEdit;
class QLabel;
class QPushButton;
class StudioStore;

class DeliverySection : public QWidget {
    Q_OBJECT

public:
    static constexpr int limit = 180;

    explicit DeliverySection(StudioStore& store, QWidget* parent = nullptr);

    void refresh();

    QPushButton* presetsButton() const { return presets_; }
    LimitedTextEdit* field() const { return field_; }
    const std::vector<DeliveryChip*>& chips() const { return chips_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edited();
    void fitHeight();

    StudioStore& store_;
    QLabel* heading_;
    QPushButton* presets_;
    LimitedTextEdit* field_;
    std::vector<DeliveryChip*> chips_;
    QLabel* note_;
    bool showing_ = false;
};
