#include "ui/editor/delivery_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include "store/studio_store.h"
#include "ui/editor/delivery_chip.h"
#include "ui/editor/voice_column_widgets.h"
#include "ui/kit/limited_text_edit.h"

namespace {

struct Preset {
    const char* label;
    const char* delivery;
};

constexpr Preset kPresets[] = {
    {"📢 News", "calm authoritative news anchor, deep clear tone"},
    {"📖 Story", "warm friendly storyteller, gentle pace"},
    {"⚡ Tech", "energetic tech reviewer, clear modern pacing"},
    {"✨ Vlog", "cheerful vlog style, bright and natural"},
    {"🤫 Whisper", "whispering, soft quiet intimate voice"},
    {"🎯 Ad", "confident commercial voiceover, persuasive cadence"},
};

QWidget* chipRow(const std::vector<DeliveryChip*>& chips) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (DeliveryChip* chip : chips) layout->addWidget(chip);
    auto* scroller = new QScrollArea;
    scroller->setWidget(row);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(false);
    scroller->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroller->viewport()->setAutoFillBackground(false);
    row->setAutoFillBackground(false);
    scroller->setFixedHeight(row->sizeHint().height());
    return scroller;
}

}  // namespace

DeliverySection::DeliverySection(StudioStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      heading_(VoiceColumnWidgets::text({}, TextStyle::caption)),
      presets_(VoiceColumnWidgets::link({}, TextStyle::caption.weighted(QFont::Medium), NamedColor::brand,
                                    QStringLiteral("sparkles"))),
      field_(new LimitedTextEdit(limit)),
      note_(VoiceColumnWidgets::text({}, TextStyle::caption, NamedColor::secondary, true)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(VoiceColumnWidgets::spread(heading_, presets_));
    field_->setTabChangesFocus(true);
    column->addWidget(field_);
    for (const Preset& preset : kPresets) {
        auto* chip = new DeliveryChip(QString::fromUtf8(preset.label), QString::fromUtf8(preset.delivery));
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            store_.mutateProject([&](VoiceProject& p) { p.delivery = chip->delivery(); });
            refresh();
        });
        chips_.push_back(chip);
    }
    column->addWidget(chipRow(chips_));
    column->addWidget(note_);

    connect(presets_, &QPushButton::clicked, this, [this] { store_.setPresetsVisible(true); });
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        if (!showing_) edited();
        fitHeight();
    });
    fitHeight();
}

// A ")" would end the delivery's parenthesis in the engine's prompt; it is dropped where it was typed.
void DeliverySection::edited() {
    QString text = field_->toPlainText();
    if (text.contains(u')')) {
        const int cursor = field_->textCursor().position();
        const int before = int(text.left(cursor).count(u')'));
        text.remove(u')');
        showing_ = true;
        field_->setPlainText(text);
        showing_ = false;
        QTextCursor moved = field_->textCursor();
        moved.setPosition(cursor - before);
        field_->setTextCursor(moved);
    }
    store_.mutateProject([&](VoiceProject& p) { p.delivery = text; });
    refresh();
}

// Two lines at least, four at most; beyond that the field scrolls.
void DeliverySection::fitHeight() {
    const int lines = std::clamp(int(field_->document()->size().height()), 2, 4);
    const int frame = 2 * field_->frameWidth() + int(2 * field_->document()->documentMargin());
    field_->setFixedHeight(lines * field_->fontMetrics().lineSpacing() + frame);
}

void DeliverySection::refresh() {
    heading_->setText(store_.tr(L10n::Key::deliveryNote));
    presets_->setText(store_.tr(L10n::Key::presetsLibrary));
    field_->setPlaceholderText(store_.tr(L10n::Key::deliveryPlaceholder));
    note_->setText(store_.tr(L10n::Key::naturalGuidanceNote));
    const VoiceProject* project = store_.project();
    const QString delivery = project ? project->delivery : QString();
    if (field_->toPlainText() != delivery) {
        showing_ = true;
        field_->setPlainText(delivery);
        showing_ = false;
    }
    for (DeliveryChip* chip : chips_) chip->setHighlighted(project && project->delivery == chip->delivery());
}
