// The choice of the interface language: the five popular languages as chips while nothing is searched, and the whole
// list filtered by the search. A choice stores the code through the store and closes the sheet, even for the
// language already in use.
#pragma once

#include <QList>

#include "l10n/language.h"
#include "ui/kit/sheet.h"

class LanguageRow;
class NoteFooter;
class PillButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SearchField;
class StudioStore;

class LanguagePickerSheet : public Sheet {
    Q_OBJECT

public:
    LanguagePickerSheet(StudioStore& store, QWidget* parent);

    void reject() override;

    // The rows whose native name, English name or code holds the trimmed, lower-cased search.
    static QList<L10n::Language> filteredLanguages(const QString& searchText);

    SearchField* search() const { return search_; }
    QWidget* popular() const { return popular_; }
    const QList<PillButton*>& chips() const { return chips_; }
    QLabel* listHeading() const { return listHeading_; }
    QScrollArea* list() const { return list_; }
    const QList<LanguageRow*>& rows() const { return rows_; }
    QLabel* placeholderText() const { return placeholderText_; }
    NoteFooter* footer() const { return footer_; }

private:
    QWidget* popularSection();
    QWidget* placeholder();
    void refresh();
    void choose(const QString& code);

    StudioStore& store_;
    SearchField* search_;
    QWidget* popular_;
    QList<PillButton*> chips_;
    QLabel* listHeading_;
    QScrollArea* list_;
    QWidget* listBox_ = nullptr;
    QVBoxLayout* listColumn_;
    QList<LanguageRow*> rows_;
    QWidget* placeholder_;
    QLabel* placeholderText_;
    NoteFooter* footer_;
};
