/*
 * Lays out the bar above the studio's pages and keeps it in step with the store. The constructor
 * builds the widgets once and ends with refresh(), which copies the store's present state into
 * them and can be run again at any time. Clicks go the other way: they change the store and leave
 * the widgets alone, so a change shows at the next refresh. The bar keeps a reference to the
 * store, which must outlive it.
 */
#include "ui/window/top_bar.h"

#include <QHBoxLayout>
#include <QLabel>

#include "store/studio_store.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/foreground.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"
#include "ui/window/language_menu.h"
#include "ui/window/page_title.h"
#include "ui/window/project_name_field.h"
#include "ui/window/update_pill.h"

namespace {

struct AppearanceLook {
    QString symbol;
    NamedColor color;
    L10n::Key text;
};

// Any value other than the two named ones, "System" and unknown text alike, gets the system look,
// so a workspace with an odd appearance still shows a valid pill.
AppearanceLook appearanceLook(const QString& appearance) {
    if (appearance == QStringLiteral("Dark")) {
        return {QStringLiteral("moon.fill"), NamedColor::indigo, L10n::Key::darkTheme};
    }
    if (appearance == QStringLiteral("Light")) {
        return {QStringLiteral("sun.max.fill"), NamedColor::orange, L10n::Key::lightTheme};
    }
    return {QStringLiteral("circle.righthalf.filled"), NamedColor::secondary, L10n::Key::systemTheme};
}

// The save state gives up its width before the pills and the page title do.
ElidedLabel* captionText(const QString& text) {
    auto* label = new ElidedLabel(text);
    label->setFont(TextStyle::caption.font());
    setForeground(*label, NamedColor::secondary);
    return label;
}

}  // namespace

// The child widgets start without a parent and get one when they are added to a layout.
TopBar::TopBar(StudioStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      title_(Verbatim::label()),
      projectName_(new QWidget),
      nameField_(new ProjectNameField(store)),
      update_(new UpdatePill) {
    setObjectName(QStringLiteral("topBar"));
    title_->setObjectName(QStringLiteral("pageTitle"));
    setForeground(*title_, NamedColor::secondary);

    auto* name = new QHBoxLayout(projectName_);
    name->setContentsMargins(0, 0, 0, 0);
    name->setSpacing(8);
    name->addWidget(new SymbolView(QStringLiteral("chevron.right"), 10, ThemeColor(NamedColor::tertiary)));
    // The stretch gives the field all the width the chevron leaves.
    name->addWidget(nameField_, 1);

    update_->setToolTip(Verbatim::toolTip(store_.tr(L10n::Key::updateNotice)));
    connect(update_, &UpdatePill::clicked, this, [this] { store_.setUpdateVisible(true); });

    auto* row = new QHBoxLayout(this);
    // The bar's padding is its own, so that the update pill's shadow has room to fall.
    row->setContentsMargins(24, 12, 24, 12);
    row->setSpacing(8);
    row->addWidget(title_);
    // The name takes up to its widest before the flexible space takes the rest.
    row->addWidget(projectName_, 1);
    row->addStretch(0);
    row->addWidget(saveState());
    row->addWidget(languagePill());
    row->addWidget(appearancePill());
    row->addWidget(update_);
    // The pills are built by functions that also set the members refresh() uses, such as the badge
    // and the export button.
    row->addWidget(studioTools());
    // Has to come last. It uses pointers that the builders above set, and by now each widget has a
    // parent; showing one without a parent would open it as a window.
    refresh();
}

// Light leads to Dark, Dark to System, and everything else to Light. An unknown value therefore
// enters the cycle at Light instead of getting stuck.
QString TopBar::nextAppearance(const QString& appearance) {
    if (appearance == QStringLiteral("Light")) return QStringLiteral("Dark");
    if (appearance == QStringLiteral("Dark")) return QStringLiteral("System");
    return QStringLiteral("Light");
}

// Both states sit side by side in one row, and refresh() shows exactly one of them, so the hidden
// one takes no room.
QWidget* TopBar::saveState() {
    auto* state = new QWidget;
    auto* stack = new QHBoxLayout(state);
    stack->setContentsMargins(0, 0, 0, 0);
    saving_ = captionText(QStringLiteral("Saving…"));
    saving_->setObjectName(QStringLiteral("saving"));
    saved_ = new QWidget;
    saved_->setObjectName(QStringLiteral("savedLocally"));
    auto* saved = new QHBoxLayout(saved_);
    saved->setContentsMargins(0, 0, 0, 0);
    saved->setSpacing(4);
    saved->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 10, ThemeColor(NamedColor::secondary)));
    saved->addWidget(captionText(store_.tr(L10n::Key::savedLocally)));
    stack->addWidget(saving_);
    stack->addWidget(saved_);
    return state;
}

PillButton* TopBar::languagePill() {
    // The flag and the name are set here once and refresh() does not touch them, so a bar keeps
    // the language it was built with. Another language needs a new bar.
    const L10n::Language& current = LanguageMenu::current(store_);
    auto* pill = new PillButton;
    pill->setObjectName(QStringLiteral("languagePill"));
    pill->setToolTip(QStringLiteral("Select Language / ဘာသာစကား ရွေးချယ်ပါ / Choose from 30+ languages"));
    pill->addText(current.flag);
    pill->addText(current.name);
    pill->addSymbol(QStringLiteral("chevron.down"), 7, ThemeColor(NamedColor::secondary));
    pill->setMenu(new LanguageMenu(store_, pill));
    return pill;
}

PillButton* TopBar::appearancePill() {
    auto* pill = new PillButton;
    pill->setObjectName(QStringLiteral("appearancePill"));
    pill->setToolTip(Verbatim::toolTip(store_.tr(L10n::Key::toggleTheme)));
    // The symbol and the text start empty. refreshAppearance() fills them, first at the end of the
    // constructor.
    appearanceSymbol_ = pill->addSymbol(QString(), 10);
    appearanceText_ = pill->addText(QString());
    connect(pill, &PillButton::clicked, this, [this] {
        // Starts from the stored appearance and not from what the pill shows, so the two cannot
        // drift apart.
        const QString next = nextAppearance(store_.workspace().appearance);
        store_.editWorkspace([&next](Workspace& w) { w.appearance = next; });
        // With false the write is left for later, and saving() stays true until then, which brings
        // up the caption for a running save.
        store_.save(false);
    });
    return pill;
}

QWidget* TopBar::studioTools() {
    // The three tools share one parent so that refresh() can hide them together when another page
    // is open.
    tools_ = new QWidget;
    tools_->setObjectName(QStringLiteral("studioTools"));
    auto* row = new QHBoxLayout(tools_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto* dictionary = new PillButton;
    dictionary->setObjectName(QStringLiteral("dictionaryPill"));
    dictionary->setToolTip(Verbatim::toolTip(store_.tr(L10n::Key::dictionarySubtitle)));
    dictionary->addSymbol(QStringLiteral("character.book.closed.fill"), 10);
    dictionary->addText(store_.tr(L10n::Key::pronunciationDictionary));
    connect(dictionary, &PillButton::clicked, this, [this] { store_.setDictionaryVisible(true); });

    auto* history = new PillButton;
    history->setObjectName(QStringLiteral("historyPill"));
    history->addSymbol(QStringLiteral("clock.arrow.circlepath"), 10);
    history->addText(store_.tr(L10n::Key::history));
    // Kept as a member because the count changes with the project's takes, while the pill's own
    // text stays as it is.
    historyCount_ = new CapsuleBadge({.font = systemFont(9, QFont::Bold),
                                      .padding = {4, 1, 4, 1},
                                      .fill = {NamedColor::secondary, 0.15},
                                      .text = {NamedColor::primary}});
    history->addWidget(historyCount_);
    connect(history, &PillButton::clicked, this, [this] { store_.setPage(AppPage::history); });

    // Kept as a member because refresh() switches it off during an export, so a second one cannot
    // be started from here.
    export_ = new PillButton({.accent = ThemeColor(NamedColor::brand), .isProminent = true});
    export_->setObjectName(QStringLiteral("exportPill"));
    export_->addSymbol(QStringLiteral("square.and.arrow.up"), 10);
    export_->addText(store_.tr(L10n::Key::exportAudio));
    connect(export_, &PillButton::clicked, this, [this] { store_.setExportVisible(true); });

    row->addWidget(dictionary);
    row->addWidget(history);
    row->addWidget(export_);
    return tools_;
}

void TopBar::refresh() {
    const bool studio = store_.page() == AppPage::studio;
    title_->setText(pageTitle(store_, store_.page()));
    const VoiceProject* project = store_.project();
    // The studio page can be open without a project, for instance when the selected id matches
    // none. The pointer is followed only after that check, and the name and its chevron are then
    // hidden.
    if (studio && project) nameField_->showProject(*project);
    projectName_->setVisible(studio && project);
    saving_->setVisible(store_.saving());
    saved_->setVisible(!store_.saving());
    refreshAppearance();
    update_->showStatus(store_.updater(), store_.tr(L10n::Key::updateAvailable), store_.tr(L10n::Key::restartToUpdate));
    tools_->setVisible(studio);
    const size_t takes = store_.historyCount();
    historyCount_->setText(QString::number(takes));
    // With no takes the badge disappears instead of showing a zero.
    historyCount_->setVisible(takes > 0);
    export_->setEnabled(!store_.exporting());
}

// Sets symbol, colour and text together from one look, so the pill never mixes two appearances.
void TopBar::refreshAppearance() {
    const AppearanceLook look = appearanceLook(store_.workspace().appearance);
    appearanceSymbol_->setSymbol(look.symbol);
    appearanceSymbol_->setColor(ThemeColor(look.color));
    appearanceText_->setText(store_.tr(look.text));
}
