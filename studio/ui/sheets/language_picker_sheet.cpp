/*
 * Offers the languages twice, as chips for the popular ones and as a searchable list, both ending
 * in choose. The chips are built once, while refresh rebuilds the list from the search text at
 * construction and after each edit, and swaps it for a placeholder when nothing matches. Picking
 * or dismissing closes the sheet through the store's visibility flag.
 */
#include "ui/sheets/language_picker_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "store/studio_store.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/sheet_header.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"
#include "ui/sheets/language_row.h"
#include "ui/sheets/note_footer.h"
#include "ui/sheets/search_field.h"

namespace {

const FontRole kHeading = TextStyle::subheadline.weighted(QFont::DemiBold);

}  // namespace

// The first refresh has to follow popularSection, the list and placeholder, since it shows, hides
// or fills what they create.
LanguagePickerSheet::LanguagePickerSheet(StudioStore& store, QWidget* parent)
    : Sheet(parent),
      store_(store),
      search_(new SearchField(store.tr(L10n::Key::searchLanguages),
                              CardLook{.radius = 8, .fill = NamedColor::controlBackground,
                                       .stroke = ThemeColor(NamedColor::secondary, 0.35), .strokeWidth = 1})),
      listHeading_(styledLabel({}, kHeading, NamedColor::secondary)),
      list_(new QScrollArea),
      footer_(new NoteFooter(store.tr(L10n::Key::languageUpdateNotice), store.tr(L10n::Key::close),
                             [this] { reject(); })) {
    setWindowTitle(store_.tr(L10n::Key::chooseLanguage));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 18);
    column->setSpacing(14);
    column->addWidget(new SheetHeader(store_.tr(L10n::Key::chooseLanguage),
                                      store_.tr(L10n::Key::languagePickerSubtitle), [this] { reject(); }));
    column->addWidget(search_);
    column->addWidget(popularSection());
    column->addWidget(listHeading_);

    auto* rows = new QWidget;
    listColumn_ = new QVBoxLayout(rows);
    listColumn_->setContentsMargins(4, 4, 4, 4);
    listColumn_->setSpacing(0);
    list_->setWidget(rows);
    list_->setWidgetResizable(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::NoFrame);
    list_->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns background filling on for the widget it receives.
    // Left on, it would cover the translucent fill of the card around the list.
    rows->setAutoFillBackground(false);
    listBox_ = new CardFrame(CardLook{.radius = 8, .fill = ThemeColor(NamedColor::controlBackground, 0.5),
                                      .stroke = ThemeColor(NamedColor::separator), .strokeWidth = 1});
    auto* framed = new QVBoxLayout(listBox_);
    framed->setContentsMargins(1, 1, 1, 1);
    framed->addWidget(list_);
    column->addWidget(listBox_, 1);
    // List and placeholder have the same stretch and refresh shows one at a time, so whichever is
    // visible fills the space and the footer stays put.
    column->addWidget(placeholder(), 1);
    column->addWidget(footer_);

    connect(search_, &SearchField::textChanged, this, &LanguagePickerSheet::refresh);
    setFixedSize(520, 530);
    refresh();
    search_->field()->setFocus();
}

QWidget* LanguagePickerSheet::popularSection() {
    popular_ = new QWidget;
    auto* column = new QVBoxLayout(popular_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(styledLabel(store_.tr(L10n::Key::popularLanguages), kHeading, NamedColor::secondary));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    const QString current = store_.workspace().effectiveLanguage();
    for (const L10n::Language& language : L10n::top5Languages()) {
        // Compared once, when the sheet is built, so the mark shows the language in force at that
        // moment.
        const bool isCurrent = language.code == current;
        auto* chip = new PillButton(TopBarPillStyle{.accent = std::nullopt, .isProminent = isCurrent});
        chip->setAccessibleName(language.name);
        chip->addText(language.flag, systemFont(13));
        chip->addText(language.name, systemFont(11, QFont::Medium));
        if (isCurrent) chip->addSymbol(QStringLiteral("checkmark"), 11);
        // The code is copied into the lambda, because the loop's reference is gone by the time of
        // a click.
        connect(chip, &QPushButton::clicked, this, [this, code = language.code] { choose(code); });
        chips->addWidget(chip);
        chips_.append(chip);
    }
    chips->addStretch();
    column->addLayout(chips);
    return popular_;
}

QWidget* LanguagePickerSheet::placeholder() {
    placeholder_ = new QWidget;
    auto* stack = new QVBoxLayout(placeholder_);
    placeholderText_ = styledLabel({}, TextStyle::callout, NamedColor::secondary);
    placeholderText_->setWordWrap(true);
    placeholderText_->setAlignment(Qt::AlignHCenter);
    stack->addStretch();
    stack->addWidget(new SymbolView(QStringLiteral("globe.badge.chevron.backward"), 40,
                                    ThemeColor(NamedColor::secondary)),
                     0, Qt::AlignHCenter);
    stack->addWidget(placeholderText_);
    stack->addStretch();
    return placeholder_;
}

// Matches any part of the native name, the English name or the code, ignoring case and outer
// blanks. " EN " becomes "en", which finds the code "en" but also an English name such as French.
// The order of the full list is kept.
QList<L10n::Language> LanguagePickerSheet::filteredLanguages(const QString& searchText) {
    const QString query = searchText.trimmed().toLower();
    if (query.isEmpty()) return L10n::allLanguages();
    QList<L10n::Language> found;
    for (const L10n::Language& language : L10n::allLanguages()) {
        if (language.name.toLower().contains(query) || language.englishName.toLower().contains(query) ||
            language.code.toLower().contains(query)) {
            found.append(language);
        }
    }
    return found;
}

void LanguagePickerSheet::refresh() {
    const QString raw = search_->text();
    const QList<L10n::Language> languages = filteredLanguages(raw);
    // This and the heading go by the text as typed, while the filter trims it. Blanks alone
    // therefore hide the chips and add the count, with the full list still shown.
    popular_->setVisible(raw.isEmpty());
    const QString all = store_.tr(L10n::Key::allLanguagesTitle);
    listHeading_->setText(raw.isEmpty() ? all : QStringLiteral("%1 (%2)").arg(all).arg(languages.size()));

    // takeAt gives up the layout item, and deleting an item does not delete its widget, so both
    // are deleted here. The closing stretch has no widget, and deleting null does nothing; it is
    // added again after the new rows.
    while (QLayoutItem* item = listColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The pointers refer to rows just deleted, so they must go before new ones are appended.
    rows_.clear();
    const QString current = store_.workspace().effectiveLanguage();
    for (const L10n::Language& language : languages) {
        auto* row = new LanguageRow(language, language.code == current);
        connect(row, &QAbstractButton::clicked, this, [this, code = language.code] { choose(code); });
        listColumn_->addWidget(row);
        rows_.append(row);
    }
    listColumn_->addStretch();
    listBox_->setVisible(!languages.isEmpty());
    placeholder_->setVisible(languages.isEmpty());
    placeholderText_->setText(store_.tr(L10n::Key::noLanguagesMatch) + QStringLiteral(" '") + raw + u'\'');
}

// Applies the language before lowering the flag, so the choice is already in the store when the
// picker is told to close.
void LanguagePickerSheet::choose(const QString& code) {
    store_.setLanguage(code);
    store_.setLanguagePickerVisible(false);
}

// Leaves the language untouched and does not call the base class; the flag alone asks for the
// sheet to go.
void LanguagePickerSheet::reject() { store_.setLanguagePickerVisible(false); }
