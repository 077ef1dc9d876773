/*
 * A choice in the picker is stored as the project's quality, and refresh then shows the stored
 * value with its step count and device. The owner calls refresh, as the constructor does not.
 */
#include "ui/editor/quality_section.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

#include "model/synthesis_device.h"
#include "store/studio_store.h"
#include "ui/editor/voice_column_widgets.h"
#include "ui/kit/segmented_control.h"

QualitySection::QualitySection(StudioStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      heading_(VoiceColumnWidgets::text({}, TextStyle::caption)),
      picker_(new SegmentedControl),
      caption_(VoiceColumnWidgets::text({}, TextStyle::caption)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(heading_);
    picker_->setAccessibleName(QStringLiteral("Quality"));
    column->addWidget(picker_);
    column->addWidget(caption_);
    connect(picker_, &SegmentedControl::activated, this, [this](int index) {
        // Rows stand for QualityInfo::allCases in order; at() throws for an index outside it.
        store_.mutateProject([&](VoiceProject& p) { p.quality = QualityInfo::allCases.at(size_t(index)); });
        refresh();
    });
}

void QualitySection::refresh() {
    heading_->setText(store_.tr(L10n::Key::generationQuality));
    const QStringList titles{store_.tr(L10n::Key::quickQuality), store_.tr(L10n::Key::balancedQuality),
                             store_.tr(L10n::Key::detailedQuality)};
    QStringList shown;
    // Reads the titles back from the picker, so the items are rebuilt when the language changes or
    // the picker is still empty, and not on each choice.
    for (int i = 0; i < picker_->count(); ++i) shown << picker_->segment(i)->accessibleName();
    if (shown != titles) picker_->setItems(titles);
    const VoiceProject* project = store_.project();
    const Quality quality = project ? project->quality : Quality::balanced;
    // The enum value serves as the row, so quick, balanced and detailed have to keep the order of
    // the titles above.
    picker_->setSelectedIndex(int(quality));
    caption_->setText(QString::number(QualityInfo::steps(quality)) + QStringLiteral(" inference steps · ") +
                      synthesisDevice(store_.workspace().useCPU));
}
