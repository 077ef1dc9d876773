/*
 * Builds the scrolling column that stacks the voice, delivery, quality, pause, speed and pitch,
 * mastering and takes sections, with dividers and two closing notes. The sections get the store
 * directly and do their own editing; this class only arranges them and tells them when to read the
 * store again. A workspace change reaches LazyRefresh, which calls refresh(), and that passes the
 * call on to each section.
 */
#include "ui/editor/voice_column.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "store/studio_store.h"
#include "ui/editor/delivery_section.h"
#include "ui/editor/voice_column_widgets.h"
#include "ui/editor/mastering_section.h"
#include "ui/editor/pause_section.h"
#include "ui/editor/quality_section.h"
#include "ui/editor/speed_pitch_section.h"
#include "ui/editor/takes_section.h"
#include "ui/editor/voice_section.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/symbol_view.h"

namespace {

// The symbol sits at the top, level with the first line of a text that may wrap, and is one larger
// than the font: size 11 gives a symbol of 12. The row has no parent yet; the layout it is added
// to provides one.
QWidget* note(const QString& symbol, const QString& text, ThemeColor color, FontRole font) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolView(symbol, int(font.size) + 1, color), 0, Qt::AlignTop);
    layout->addWidget(VoiceColumnWidgets::text(text, font, color, true), 1);
    return row;
}

QWidget* privacyNote() {
    CardLook look;
    look.radius = 6;
    look.fill = ThemeColor(NamedColor::brand, 0.07);
    auto* card = new CardFrame(look);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(note(QStringLiteral("lock"), QStringLiteral("Processed locally. No account or voice API."),
                           NamedColor::brand, TextStyle::caption.weighted(QFont::Medium)));
    return card;
}

}  // namespace

// The sections are created without a parent. Adding them to the column's layout makes them
// children of content, and setWidget() hands content to the scroll area, which then owns them all.
VoiceInspector::VoiceInspector(StudioStore& store, ViewPlatform platform, QWidget* parent)
    : QScrollArea(parent),
      store_(store),
      heading_(VoiceColumnWidgets::text({}, TextStyle::headline, NamedColor::primary)),
      voice_(new VoiceSection(store)),
      delivery_(new DeliverySection(store)),
      quality_(new QualitySection(store)),
      pause_(new PauseSection(store)),
      speedPitch_(new SpeedPitchSection(store)),
      mastering_(new MasteringSection(store, platform)),
      takes_(new TakesSection(store)) {
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(18);
    column->addWidget(heading_);
    column->addWidget(voice_);
    column->addWidget(VoiceColumnWidgets::divider());
    column->addWidget(delivery_);
    column->addWidget(quality_);
    column->addWidget(pause_);
    column->addWidget(VoiceColumnWidgets::divider());
    column->addWidget(speedPitch_);
    column->addWidget(VoiceColumnWidgets::divider());
    column->addWidget(mastering_);
    column->addWidget(VoiceColumnWidgets::divider());
    column->addWidget(takes_);
    column->addWidget(note(QStringLiteral("clock.arrow.circlepath"),
                           QStringLiteral("Earlier takes are always kept in History."), NamedColor::secondary,
                           TextStyle::caption));
    column->addWidget(privacyNote());
    // Takes up the spare height, so the rows stay together at the top when the column is taller
    // than its content.
    column->addStretch();
    setWidget(content);
    // Lets the content follow the viewport's width. With the horizontal bar off, long texts have
    // to wrap, as there is no way to scroll sideways.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // paintEvent() covers the whole viewport itself.
    viewport()->setAutoFillBackground(false);

    auto* refresh = new LazyRefresh(*this, LazyRefresh::Hold::whileAncestorHides, [this] { this->refresh(); });
    connect(&store_, &StudioStore::workspaceChanged, refresh, &LazyRefresh::request);
    // The first fill is called directly, because the heading starts out empty and no change signal
    // may arrive before the column is shown.
    this->refresh();
}

// A scroll area's paint events are for its viewport, so the painter has to open on that and not on
// this. The window colour goes down first because the second fill, at 0.35 opacity, lets what lies
// under it show through.
void VoiceInspector::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    painter.fillRect(viewport()->rect(), ThemeColor(NamedColor::controlBackground, 0.35).resolve(*this));
}

// The heading is translated again on each run, not once in the constructor. A new section has to
// be added here as well as to the layout, or it will not follow the store.
void VoiceInspector::refresh() {
    heading_->setText(store_.tr(L10n::Key::voiceAndDelivery));
    voice_->refresh();
    delivery_->refresh();
    quality_->refresh();
    pause_->refresh();
    speedPitch_->refresh();
    mastering_->refresh();
    takes_->refresh();
}
