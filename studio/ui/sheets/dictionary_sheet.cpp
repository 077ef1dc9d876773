/*
 * Edits the pronunciation dictionary held by the store: a box adds rules, a search field narrows
 * the list, and the rows toggle or remove. The changes go to the store, and the list is rebuilt
 * from it in refresh, which runs on workspaceChanged and on a new search text. refresh matches
 * rows to rules by id, so that a row and the focus in it survive a change. Rows that have lost
 * their rule go through drop, which moves the focus on before they vanish; arrangeRows then sets
 * the order.
 */
#include "ui/sheets/dictionary_sheet.h"

#include <QCheckBox>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "store/studio_store.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/divider.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/switch_button.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"
#include "ui/sheets/dictionary_rule_row.h"
#include "ui/kit/prominent_button.h"
#include "ui/sheets/search_field.h"

namespace {

constexpr int kListHeight = 220;
// About five rows: less would leave the list a peephole.
constexpr int kLeastListHeight = 150;
constexpr QSize kSheetSize(580, 560);

QPushButton* plainButton(const QString& title) { return new QPushButton(Verbatim::actionText(title)); }

// A caption over its field.
QVBoxLayout* captioned(const QString& caption, QLineEdit* field) {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(styledLabel(caption, TextStyle::caption, NamedColor::secondary));
    column->addWidget(field);
    return column;
}

}  // namespace

DictionarySheet::DictionarySheet(StudioStore& store, QWidget* parent)
    : Sheet(parent),
      store_(store),
      reset_(plainButton(store.tr(L10n::Key::resetDefaults))),
      word_(new QLineEdit),
      replacement_(new QLineEdit),
      add_(new ProminentButton(store.tr(L10n::Key::addRule))),
      wholeWord_(new QCheckBox(Verbatim::actionText(store.tr(L10n::Key::wholeWordOnly)))),
      caseSensitive_(new QCheckBox(Verbatim::actionText(store.tr(L10n::Key::caseSensitive)))),
      search_(new SearchField(QStringLiteral("Search rules…"), CardLook{.radius = 8, .stroke = std::nullopt})),
      count_(styledLabel({}, TextStyle::caption.weighted(QFont::DemiBold), NamedColor::secondary)),
      close_(plainButton(store.tr(L10n::Key::close))) {
    setWindowTitle(store_.tr(L10n::Key::pronunciationDictionary));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);
    column->addWidget(header());
    column->addWidget(addBox());
    column->addWidget(search_);
    column->addWidget(count_);
    column->addWidget(ruleList(), 1);
    column->addWidget(new Divider(Qt::Horizontal));
    column->addWidget(footer());

    // Goes straight to the store; the list follows through the workspaceChanged connection below.
    connect(reset_, &QPushButton::clicked, &store_, &StudioStore::resetDictionaryToDefaults);
    connect(add_, &QPushButton::clicked, this, &DictionarySheet::add);
    connect(word_, &QLineEdit::textChanged, this, &DictionarySheet::updateAddButton);
    connect(replacement_, &QLineEdit::textChanged, this, &DictionarySheet::updateAddButton);
    connect(close_, &QPushButton::clicked, this, &DictionarySheet::reject);
    connect(search_, &SearchField::textChanged, this, &DictionarySheet::refresh);
    connect(&store_, &StudioStore::workspaceChanged, this, &DictionarySheet::refresh);
    // Needs the finished column and list_, which ruleList() sets, so it cannot move above them.
    fitHeight();
    // Both fields start empty and have sent no textChanged, so the button has to be disabled here.
    updateAddButton();
    refresh();
}

// The sheet's own size, taller only where its texts need more room than that leaves the list, as long translations do.
void DictionarySheet::fitHeight() {
    // Wrapped text makes the height depend on the width, so it is measured at the sheet's own
    // width. Where no item depends on it, the plain size hint does.
    const int natural = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kSheetSize.width())
                                                       : layout()->totalSizeHint().height();
    const int withLeastList = natural - std::min(list_->sizeHint().height(), kListHeight) + kLeastListHeight;
    // The usual height is a floor: a need of 540 keeps the sheet at 560, one of 630 makes it 630.
    // The fixed size also keeps the user from resizing it.
    setFixedSize(kSheetSize.width(), std::max(kSheetSize.height(), withLeastList));
}

QWidget* DictionarySheet::header() {
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(new SymbolView(QStringLiteral("character.book.closed.fill"), 18, ThemeColor(NamedColor::brand)));
    title->addWidget(styledLabel(store_.tr(L10n::Key::pronunciationDictionary),
                                TextStyle::title3.weighted(QFont::DemiBold)));
    title->addStretch();
    QLabel* subtitle = styledLabel(store_.tr(L10n::Key::dictionarySubtitle), TextStyle::caption, NamedColor::secondary);
    subtitle->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addLayout(title);
    texts->addWidget(subtitle);

    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(texts, 1);
    // Aligned to the top, so that the button stays level with the title when the subtitle wraps.
    row->addWidget(reset_, 0, Qt::AlignTop);
    return header;
}

QWidget* DictionarySheet::addBox() {
    auto* box = new CardFrame(CardLook{.radius = 10, .fill = NamedColor::controlBackground,
                                       .stroke = ThemeColor(NamedColor::secondary, 0.2), .strokeWidth = 1});
    word_->setPlaceholderText(store_.tr(L10n::Key::ruleWordPrompt));
    replacement_->setPlaceholderText(store_.tr(L10n::Key::ruleReplacementPrompt));
    wholeWord_->setChecked(true);
    caseSensitive_->setChecked(false);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(10);
    fields->addLayout(captioned(store_.tr(L10n::Key::originalWord), word_), 1);
    // At the bottom, so that the arrow sits by the fields and not by the captions above them.
    fields->addWidget(new SymbolView(QStringLiteral("arrow.right"), 12, ThemeColor(NamedColor::secondary)), 0,
                      Qt::AlignBottom);
    fields->addLayout(captioned(store_.tr(L10n::Key::pronouncedAs), replacement_), 1);
    fields->addWidget(add_, 0, Qt::AlignBottom);

    auto* flags = new QHBoxLayout;
    flags->setSpacing(16);
    flags->addWidget(wholeWord_);
    flags->addWidget(caseSensitive_);
    flags->addStretch();

    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(8);
    column->addWidget(styledLabel(store_.tr(L10n::Key::addRule), TextStyle::callout.weighted(QFont::DemiBold)));
    column->addLayout(fields);
    column->addLayout(flags);
    return box;
}

// Sets listColumn_ and list_, which refresh and fitHeight use, so it must run before both.
QScrollArea* DictionarySheet::ruleList() {
    auto* rows = new QWidget;
    listColumn_ = new QVBoxLayout(rows);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(4);
    auto* list = new QScrollArea;
    list->setWidget(rows);
    // The rows take the viewport's width, which they need as there is no horizontal scroll bar.
    list->setWidgetResizable(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // At most its height; a sheet whose texts need more room takes it from the list, down to its least.
    list->setMaximumHeight(kListHeight);
    list->setMinimumHeight(kLeastListHeight);
    list->setObjectName(QStringLiteral("ruleList"));
    list_ = list;
    return list;
}

QWidget* DictionarySheet::footer() {
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(styledLabel(QStringLiteral("Changes apply automatically when generating audio."),
                              TextStyle::caption, NamedColor::secondary),
                   1);
    row->addWidget(close_);
    return footer;
}

// Keeps the rules' order. A search text of nothing but spaces counts as empty and returns them
// all; otherwise a match in either the word or the replacement is enough, whatever its case.
std::vector<PronunciationRule> DictionarySheet::filteredRules(const std::vector<PronunciationRule>& rules,
                                                              const QString& searchText) {
    if (searchText.trimmed().isEmpty()) return rules;
    std::vector<PronunciationRule> found;
    for (const PronunciationRule& rule : rules) {
        if (rule.word.contains(searchText, Qt::CaseInsensitive) ||
            rule.replacement.contains(searchText, Qt::CaseInsensitive)) {
            found.push_back(rule);
        }
    }
    return found;
}

void DictionarySheet::updateAddButton() {
    // Spaces alone do not count as text. The trimming is for this test: add() passes the fields on
    // as typed.
    add_->setEnabled(!word_->text().trimmed().isEmpty() && !replacement_->text().trimmed().isEmpty());
}

void DictionarySheet::add() {
    if (!add_->isEnabled()) return;
    store_.addDictionaryRule(word_->text(), replacement_->text(), wholeWord_->isChecked(),
                             caseSensitive_->isChecked());
    // Clearing the fields also disables the button, through textChanged. The two checkboxes keep
    // their state for the next rule.
    word_->clear();
    replacement_->clear();
}

// Reuses a row for each rule that still has one, makes the missing ones and drops the rest. With
// rows A, B, C and rules A, C, D, the rows of A and C are updated in place, D gets a new one, and
// B is left in kept and dropped.
void DictionarySheet::refresh() {
    const std::vector<PronunciationRule> rules =
        filteredRules(store_.workspace().effectiveDictionary(), search_->text());
    count_->setText(QStringLiteral("%1 %2").arg(rules.size()).arg(store_.tr(L10n::Key::rulesCount)));
    QHash<QUuid, DictionaryRuleRow*> kept;
    for (DictionaryRuleRow* row : std::as_const(rows_)) kept.insert(row->rule().id, row);
    // The old order is saved for focusNeighbour, which looks for the nearest row that is still in
    // rows_. The new list must therefore be complete before the first drop.
    const QList<DictionaryRuleRow*> before = std::exchange(rows_, {});
    for (const PronunciationRule& rule : rules) {
        // take gives null for an id without a row, and removes the ones it finds, so what remains
        // in kept has no rule to show.
        DictionaryRuleRow* row = kept.take(rule.id);
        if (row) {
            row->setRule(rule);
        } else {
            // The callbacks hold a copy of the id, not the rule, which lives in a local list that
            // ends with this call.
            row = new DictionaryRuleRow(
                rule, [this, id = rule.id] { store_.toggleDictionaryRule(id); },
                [this, id = rule.id] { store_.removeDictionaryRule(id); });
        }
        rows_.append(row);
    }
    for (DictionaryRuleRow* gone : std::as_const(kept)) drop(gone, before);
    arrangeRows();
}

void DictionarySheet::drop(DictionaryRuleRow* gone, const QList<DictionaryRuleRow*>& before) {
    // Before hide(), as Qt moves the focus by its own rules when the widget that has it is hidden.
    if (gone->isAncestorOf(focusWidget())) focusNeighbour(*gone, before);
    // The row lives on until its deferred deletion, so it has to be taken out of sight now.
    gone->hide();
    // Later: the row whose remove button led here is still in its click.
    gone->deleteLater();
}

// Looks below the row first, then above. With A, B, C, D before and both B and C gone, the focus
// of B skips C and goes to D; were D gone too, it would go to A.
void DictionarySheet::focusNeighbour(const DictionaryRuleRow& gone, const QList<DictionaryRuleRow*>& before) {
    const qsizetype place = before.indexOf(&gone);
    DictionaryRuleRow* neighbour = nullptr;
    for (qsizetype i = place + 1; i < before.size() && !neighbour; ++i) {
        if (rows_.contains(before[i])) neighbour = before[i];
    }
    for (qsizetype i = place - 1; i >= 0 && !neighbour; --i) {
        if (rows_.contains(before[i])) neighbour = before[i];
    }
    // None of the old rows is left, so the search field takes the focus.
    if (!neighbour) return search_->field()->setFocus(Qt::TabFocusReason);
    // The focus lands on the same kind of control it left, so that several rules can be removed in
    // turn from the keyboard.
    const bool onSwitch = focusWidget() == gone.switchButton();
    QWidget* target = onSwitch ? static_cast<QWidget*>(neighbour->switchButton()) : neighbour->removeButton();
    target->setFocus(Qt::TabFocusReason);
}

// The rows in the list's order, in the layout and in the Tab order after the search field.
void DictionarySheet::arrangeRows() {
    while (QLayoutItem* item = listColumn_->takeAt(0)) delete item;
    QWidget* previous = search_->clearButton();
    for (DictionaryRuleRow* row : std::as_const(rows_)) {
        // Removing the old layout items left the row widgets alive, so a kept row just goes back
        // in. A new one gets its parent here, which must come before setTabOrder, as that needs
        // both widgets in the same window.
        listColumn_->addWidget(row);
        setTabOrder(previous, row->switchButton());
        setTabOrder(row->switchButton(), row->removeButton());
        previous = row->removeButton();
    }
    // Holds a short list at the top. The stretch is a layout item too, so the loop above removes
    // it next time.
    listColumn_->addStretch();
}

// Does not call the base: the close button and other dismissals only clear the store's flag, and
// whoever shows the sheet acts on that.
void DictionarySheet::reject() { store_.setDictionaryVisible(false); }
