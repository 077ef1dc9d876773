// The pronunciation dictionary: add or update a rule, search the rules, switch, remove and restore them. Every change
// is one call of the store, which saves the whole list at once; the sheet keeps only what is being typed.
#pragma once

#include <QList>
#include <vector>

#include "model/pronunciation_rule.h"
#include "ui/kit/sheet.h"

class DictionaryRuleRow;
class ProminentButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SearchField;
class StudioStore;

class DictionarySheet : public Sheet {
    Q_OBJECT

public:
    DictionarySheet(StudioStore& store, QWidget* parent);

    void reject() override;

    // Every rule while the trimmed search is empty; else those whose word or replacement holds the search as typed,
    // in any letter case.
    static std::vector<PronunciationRule> filteredRules(const std::vector<PronunciationRule>& rules,
                                                        const QString& searchText);

    QPushButton* resetButton() const { return reset_; }
    QLineEdit* wordField() const { return word_; }
    QLineEdit* replacementField() const { return replacement_; }
    ProminentButton* addButton() const { return add_; }
    QCheckBox* wholeWordBox() const { return wholeWord_; }
    QCheckBox* caseSensitiveBox() const { return caseSensitive_; }
    SearchField* search() const { return search_; }
    QLabel* countLine() const { return count_; }
    const QList<DictionaryRuleRow*>& rows() const { return rows_; }
    QPushButton* closeButton() const { return close_; }

private:
    QWidget* header();
    QWidget* addBox();
    QScrollArea* ruleList();
    QWidget* footer();
    void fitHeight();
    void add();
    void updateAddButton();
    void refresh();
    // A row whose rule is gone hands the focus it holds to the row that takes its place, else to the one above.
    void drop(DictionaryRuleRow* gone, const QList<DictionaryRuleRow*>& before);
    void focusNeighbour(const DictionaryRuleRow& gone, const QList<DictionaryRuleRow*>& before);
    void arrangeRows();

    StudioStore& store_;
    QPushButton* reset_;
    QLineEdit* word_;
    QLineEdit* replacement_;
    ProminentButton* add_;
    QCheckBox* wholeWord_;
    QCheckBox* caseSensitive_;
    SearchField* search_;
    QLabel* count_;
    QVBoxLayout* listColumn_ = nullptr;
    QScrollArea* list_ = nullptr;
    QList<DictionaryRuleRow*> rows_;
    QPushButton* close_;
};
