#include "ui/editor/delivery_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "store/studio_store.h"
#include "ui/editor/delivery_chip.h"
#include "ui/editor/voice_column_widgets.h"
#include "ui/kit/limited_text_edit.h"
#include "ui/kit/sideways_scroll_area.h"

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
    auto* scroller = new SidewaysScrollArea(row);
    scroller->setObjectName(QStringLiteral("deliveryPresets"));
    return scroller;
}

// The lines the field's text takes when wrapped at the width of its viewport without a scroll bar, which it has
// while all its lines are shown, and the height of the tallest.
std::pair<int, qreal> wrappedLines(const QPlainTextEdit& field) {
    const qreal width = field.contentsRect().width() - 2 * field.document()->documentMargin();
    QTextOption option(field.document()->defaultTextOption());
    option.setWrapMode(field.wordWrapMode());
    int lines = 0;
    qreal height = field.fontMetrics().lineSpacing();
    for (const QString& paragraph : field.toPlainText().split(u'\n')) {
        QTextLayout layout(paragraph, field.font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            height = std::max(height, line.height());
            ++lines;
        }
        layout.endLayout();
    }
    return {lines, height};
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
    field_->installEventFilter(this);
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

// The wrapping follows the field's width, which the layout settles only after the text is set.
bool DeliverySection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::Resize) fitHeight();
    return QWidget::eventFilter(watched, event);
}

// Two lines at least, four at most; beyond that the field scrolls.
void DeliverySection::fitHeight() {
    const auto [needed, lineHeight] = wrappedLines(*field_);
    const int lines = std::clamp(needed, 2, 4);
    // A scroll bar shown while every line fits would narrow the text into one more line, and stay.
    field_->setVerticalScrollBarPolicy(needed > 4 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The editor counts a line as shown only with a pixel to spare below the bottom margin.
    const int frame = 2 * field_->frameWidth() + int(2 * field_->document()->documentMargin()) + 1;
    field_->setFixedHeight(int(std::ceil(lines * lineHeight)) + frame);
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
