/*
 * Lays out the kit's widgets in one gallery window and renders it in the light and the dark
 * scheme. The helpers each build one part: the pills, the controls and the card with text and
 * symbols. gallery() puts them in a grid, and the layouts take over ownership, so deleting the
 * window frees everything. The theme has to be applied before the gallery is built and the
 * snapshot taken.
 */
#include "ui/kit/snapshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/capsule_badge.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/circular_progress.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/limited_line_edit.h"
#include "ui/kit/menu_picker.h"
#include "ui/kit/page_heading.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/spinner.h"
#include "ui/kit/switch_button.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/symbols.h"
#include "ui/kit/theme.h"
#include "ui_fixture.h"

namespace {

class SnapshotTest : public ::testing::Test, protected UiApplication {
protected:
    // The scheme outlives the test and the last round leaves it dark. The destructor restores
    // light even when an ASSERT ends the test early.
    ~SnapshotTest() override { Theme::apply(ColorScheme::light); }
};

// Builds one row with pills of different make-up: text before and after a symbol, a badge and a
// progress ring inside, tinted styles and a disabled one.
QWidget* pills() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    auto* language = new PillButton;
    language->addText("🇲🇲 မြန်မာ");
    language->addSymbol("chevron.down", 8, NamedColor::secondary);
    auto* dictionary = new PillButton;
    dictionary->addSymbol("character.book.closed.fill", 12);
    dictionary->addText("Pronunciation Dictionary");
    auto* history = new PillButton;
    history->addSymbol("clock.arrow.circlepath", 12);
    history->addText("History");
    // A pill takes any widget as content, here a badge with its own font and margins.
    auto* count = new CapsuleBadge({systemFont(9, QFont::Bold), {4, 1, 4, 1}});
    count->setText("12");
    history->addWidget(count);
    auto* exportPill = new PillButton({std::nullopt, true});
    exportPill->addSymbol("square.and.arrow.up", 12);
    exportPill->addText("Export");
    // The same style and content as the export pill before it, so the disabled look can be
    // compared side by side.
    auto* disabled = new PillButton({std::nullopt, true});
    disabled->addSymbol("square.and.arrow.up", 12);
    disabled->addText("Export");
    disabled->setEnabled(false);
    auto* update = new PillButton({ThemeColor(NamedColor::updateBlue), true});
    update->setSpacing(6);
    auto* progress = new CircularProgress;
    // The fixed size keeps the ring from setting the pill's height.
    progress->setFixedSize(12, 12);
    progress->setValue(0.456);
    update->addWidget(progress);
    update->addText("45%", systemFont(11, QFont::Bold).withEqualWidthDigits());
    auto* restart = new PillButton({ThemeColor(NamedColor::green), true});
    restart->setSpacing(6);
    restart->addSymbol("arrow.clockwise.circle.fill", 13);
    restart->addText("Restart to Update", systemFont(11, QFont::Bold));
    // The casts give the list a single element type, as the badge and other contents are not part
    // of it. Its order is the order on screen.
    for (QWidget* pill : {static_cast<QWidget*>(language), static_cast<QWidget*>(dictionary),
                          static_cast<QWidget*>(history), static_cast<QWidget*>(exportPill),
                          static_cast<QWidget*>(disabled), static_cast<QWidget*>(update),
                          static_cast<QWidget*>(restart)}) {
        // The pills were made without a parent. Adding them to the row's layout makes the row
        // their owner.
        layout->addWidget(pill);
    }
    // Takes the spare width, so the pills keep their natural size at the left.
    layout->addStretch();
    return row;
}

QWidget* controls() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    // Left without a choice on purpose, next to one with its second segment chosen, so both looks
    // appear.
    auto* none = new SegmentedControl;
    none->setItems({"Eco", "Balanced", "Turbo"});
    auto* chosen = new SegmentedControl;
    chosen->setItems({"Light", "Dark", "Auto"});
    chosen->setSelectedIndex(1);
    auto* picker = new MenuPicker;
    picker->setItems({"Conservation", "Balanced", "Performance"});
    // No item is chosen, so the button shows the placeholder.
    picker->setPlaceholder("Custom");
    auto* on = new SwitchButton;
    on->setChecked(true);
    layout->addWidget(none);
    layout->addWidget(chosen);
    layout->addWidget(picker);
    layout->addWidget(on);
    // An unchecked switch beside the checked one.
    layout->addWidget(new SwitchButton);
    layout->addWidget(new Spinner);
    auto* ring = new CircularProgress;
    ring->setValue(0.7);
    layout->addWidget(ring);
    layout->addStretch();
    return row;
}

QWidget* card() {
    auto* frame = new CardFrame({12, NamedColor::controlBackground, ThemeColor(NamedColor::secondary, 0.18)});
    // With the width capped, the long chapter name below has to be cut and the Burmese sentence
    // has to wrap.
    frame->setMaximumWidth(440);
    auto* layout = new QVBoxLayout(frame);
    auto* name = new ElidedLabel("Chapter one of a very long audiobook narration with a name that will not fit");
    name->setFont(TextStyle::headline.font());
    layout->addWidget(name);
    auto* burmese = new QLabel("မင်္ဂလာပါ။ ဤအသံဖိုင်များသည် ဤကွန်ပျူတာပေါ်တွင်သာ ရှိနေပါသည်။");
    burmese->setWordWrap(true);
    layout->addWidget(burmese);
    auto* edit = new LimitedLineEdit(80);
    // Burmese and Latin letters in one field, so the fallback font shows next to the label font on
    // one line.
    edit->setText("ကြာမြင့်သော project name");
    layout->addWidget(edit);
    auto* symbols = new QHBoxLayout;
    for (const QString& symbol : Symbols::names()) {
        // Names without a drawing are left out, as they would only leave gaps in the row.
        if (!Symbols::drawing(symbol).isEmpty()) symbols->addWidget(new SymbolView(symbol, 20, NamedColor::brand));
    }
    // The first entry is spelled out as a pair so the compiler can deduce the list's type, and the
    // braces after it follow that type.
    for (const auto& [symbol, color] : {std::pair{"moon.fill", NamedColor::indigo}, {"sun.max.fill", NamedColor::orange},
                                        {"circle.righthalf.filled", NamedColor::secondary},
                                        {"star.fill", NamedColor::yellow}, {"trash", NamedColor::red},
                                        {"checkmark.circle.fill", NamedColor::green}, {"lock.shield", NamedColor::primary}}) {
        symbols->addWidget(new SymbolView(symbol, 20, color));
    }
    auto* appIconLabel = new QLabel;
    appIconLabel->setPixmap(appIcon().pixmap(28));
    symbols->addWidget(appIconLabel);
    symbols->addStretch();
    layout->addLayout(symbols);
    return frame;
}

// The heading, pills and controls span both columns. The card and the empty state share the last
// row, three parts to two.
QWidget* gallery() {
    auto* window = new QWidget;
    auto* layout = new QGridLayout(window);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setVerticalSpacing(16);
    layout->addWidget(new PageHeading("My voices", "Voice library", "Every clone stays on this computer."), 0, 0, 1, 2);
    layout->addWidget(pills(), 1, 0, 1, 2);
    layout->addWidget(controls(), 2, 0, 1, 2);
    layout->addWidget(card(), 3, 0);
    layout->addWidget(new EmptyState("waveform", "No voices yet", "Clone a voice from a short recording to start."),
                      3, 1);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);
    return window;
}

// Frames are checked by pixels where the layout puts them, not by hashes.
TEST_F(SnapshotTest, KitWidgetsRenderAtTheExactSizeInBothSchemes) {
    for (const auto& [scheme, name] : {std::pair{ColorScheme::light, "kit-light"}, {ColorScheme::dark, "kit-dark"}}) {
        Theme::apply(scheme);
        // Built anew in each round, after the scheme is applied, so no widget carries colours over
        // from the round before.
        const std::unique_ptr<QWidget> window(gallery());
        const QImage image = snapshot(*window, {980, 560}, name);
        ASSERT_EQ(image.size(), QSize(980, 560));
        // The point lies inside the margins of 24 and 20 pixels, where no widget draws, so it must
        // have the bare window colour of the scheme.
        EXPECT_EQ(image.pixelColor(4, 4), Theme::palette(scheme).color(QPalette::Window)) << name;
        // Taking the snapshot shows the window and leaves it shown.
        EXPECT_TRUE(window->isVisible());
    }
}

}  // namespace
