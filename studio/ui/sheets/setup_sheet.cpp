/*
 * Builds the welcome sheet from fixed texts and follows the engine's state in the store. Three
 * engine signals lead to refreshEngine, which reads the whole state anew, so their order does not
 * matter. The start button and the header's close both end in finish, which records the
 * onboarding, saves it and then tells the store to hide the sheet. The distribution notice is read
 * once, while the sheet is built.
 */
#include "ui/sheets/setup_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "store/bundle_info.h"
#include "store/studio_store.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/foreground.h"
#include "ui/kit/prominent_button.h"
#include "ui/kit/sheet_header.h"
#include "ui/kit/spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"
#include "ui/sheets/sheet_parts.h"

namespace {

// Plain char pointers keep the table constexpr; infoRow decodes them as UTF-8 when it builds the
// widgets.
struct InfoRow {
    const char* symbol;
    const char* title;
    const char* detail;
};

// Shown top to bottom in this order. The middle dot in the first title is not ASCII, so the source
// has to stay UTF-8.
constexpr InfoRow kInfoRows[] = {
    {"cpu", "Linux x86-64 · Debian 12 or later", "8 GB RAM minimum; close memory-heavy apps for generation."},
    {"externaldrive.badge.checkmark", "Voice engine and models included",
     "No Python, API key, subscription, or first-run download."},
    {"lock.shield", "Private by default",
     "Scripts and recordings are stored in your local library. Nothing is uploaded."},
    {"person.crop.circle.badge.checkmark", "Use your own voice responsibly",
     "Start with a clean recording of your voice, or a voice you have permission to use."},
};

QHBoxLayout* infoRow(const InfoRow& row) {
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(styledLabel(QString::fromUtf8(row.title), TextStyle::callout.weighted(QFont::Medium)));
    QLabel* detail = styledLabel(QString::fromUtf8(row.detail), TextStyle::caption, NamedColor::secondary);
    // A wrapped label's height depends on its width, so long details make the sheet higher, not
    // wider.
    detail->setWordWrap(true);
    texts->addWidget(detail);

    auto* symbol = new SymbolView(QString::fromUtf8(row.symbol), 18, NamedColor::brand);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    // A column of one width, so that the titles line up.
    auto* slot = new QVBoxLayout;
    slot->setContentsMargins(2, 0, 2, 0);
    slot->addWidget(symbol, 0, Qt::AlignHCenter | Qt::AlignTop);
    line->addLayout(slot);
    line->addLayout(texts, 1);
    return line;
}

QHBoxLayout* brandRow() {
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(styledLabel(QStringLiteral("Fennimar Voice"), TextStyle::title.weighted(QFont::DemiBold)));
    names->addWidget(styledLabel(QStringLiteral("Offline voice studio"), TextStyle::body, NamedColor::secondary));
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(new SymbolView(QStringLiteral("waveform"), 40, NamedColor::brand));
    row->addLayout(names, 1);
    return row;
}

}  // namespace

SetupSheet::SetupSheet(StudioStore& store, QWidget* parent)
    : Sheet(parent), store_(store), spinner_(new Spinner(14)),
      engineMessage_(styledLabel({}, TextStyle::caption, NamedColor::secondary)),
      start_(new ProminentButton(QStringLiteral("Start creating"))) {
    setWindowTitle(QStringLiteral("Getting started"));
    engineMessage_->setObjectName(QStringLiteral("engineMessage"));
    engineMessage_->setWordWrap(true);
    start_->setObjectName(QStringLiteral("startCreating"));
    // Enter presses this button, but only once refreshEngine has enabled it.
    start_->setDefault(true);

    QVBoxLayout* column = sheetColumn(*this, 570);
    // This way out works even while the engine is not ready, so completed onboarding does not
    // prove a ready engine.
    column->addWidget(new SheetHeader(QStringLiteral("Your voice. Your computer."),
                                      QStringLiteral("Everything you need is already inside the app."),
                                      [this] { finish(); }));
    column->addLayout(brandRow());
    for (const InfoRow& row : kInfoRows) column->addLayout(infoRow(row));

    auto* status = new CardFrame({8, ThemeColor(NamedColor::quaternaryFill), std::nullopt});
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(12, 10, 12, 10);
    statusRow->setSpacing(8);
    statusRow->addWidget(spinner_);
    statusRow->addWidget(engineMessage_, 1);
    column->addWidget(status);

    QLabel* notice = styledLabel(distributionNotice(store_.assets().resources), TextStyle::caption2, NamedColor::secondary);
    notice->setObjectName(QStringLiteral("distributionNotice"));
    column->addWidget(notice);

    QPushButton* openLibrary = linkButton(QStringLiteral("Open local library"), TextStyle::body, NamedColor::primary);
    // Push buttons in a dialog are auto-default: with the focus on this one, Enter would otherwise
    // press it instead of the default button.
    openLibrary->setAutoDefault(false);
    openLibrary->setObjectName(QStringLiteral("openLibrary"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(openLibrary);
    buttons->addStretch();
    buttons->addWidget(start_);
    column->addLayout(buttons);

    connect(openLibrary, &QPushButton::clicked, this,
            [this] { store_.platform().services->openFile(store_.library().root()); });
    connect(start_, &QPushButton::clicked, this, &SetupSheet::finish);
    // One loop variable serves all three, so the signals must share one signature.
    for (auto signal : {&StudioStore::engineReadyChanged, &StudioStore::engineCheckingChanged,
                        &StudioStore::engineMessageChanged}) {
        connect(&store_, signal, this, &SetupSheet::refreshEngine);
    }
    // Fills in the present state; without it the message would stay empty and the button enabled
    // until the first signal.
    refreshEngine();
}

// The flag is set before the save so that it is part of what gets written.
void SetupSheet::finish() {
    store_.editWorkspace([](Workspace& workspace) { workspace.completedOnboarding = true; });
    store_.save(true);
    store_.setSetupVisible(false);
}

void SetupSheet::refreshEngine() {
    spinner_->setVisible(store_.engineChecking());
    engineMessage_->setText(store_.engineMessage());
    // The colour depends on readiness alone, so a check still running before the engine is ready
    // shows orange too.
    setForeground(*engineMessage_, store_.engineReady() ? NamedColor::secondary : NamedColor::orange);
    start_->setEnabled(store_.engineReady());
}

// value_or falls back only when there is no value: a present but empty text is kept.
QString distributionNotice(const QString& resources) {
    return BundleInfo::text(resources, QStringLiteral("FennimarDistributionNotice"))
        .value_or(QStringLiteral("Development build · not an official release"));
}
