// The catalogue of preset voices, filtered by language; "Apply Style" copies a preset's delivery into the selected
// project and closes the sheet.
#pragma once

#include <QList>

#include "ui/kit/sheet.h"

class NoteFooter;
class PresetVoiceCard;
class QGridLayout;
class SegmentedControl;
class StudioStore;

class PresetVoicesSheet : public Sheet {
    Q_OBJECT

public:
    PresetVoicesSheet(StudioStore& store, QWidget* parent);

    void reject() override;

    const QString& filter() const { return filter_; }
    SegmentedControl* segments() const { return segments_; }
    const QList<PresetVoiceCard*>& cards() const { return cards_; }
    NoteFooter* footer() const { return footer_; }

private:
    QWidget* header();
    void showCards();

    StudioStore& store_;
    QString filter_ = QStringLiteral("ALL");
    SegmentedControl* segments_;
    QGridLayout* grid_;
    QList<PresetVoiceCard*> cards_;
    NoteFooter* footer_;
};
