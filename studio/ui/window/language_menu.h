// The top bar's language menu: the five main languages, the current one when it is not among them, and the way to
// the full list. Filled each time it opens, so its marks and tints are those of that moment.
#pragma once

#include <QMenu>

#include "l10n/language.h"

class StudioStore;

class LanguageMenu : public QMenu {
    Q_OBJECT

public:
    explicit LanguageMenu(StudioStore& store, QWidget* parent = nullptr);

    // The entry of the workspace's language, else the first of the table.
    static const L10n::Language& current(const StudioStore& store);

private:
    void fill();

    StudioStore& store_;
};
