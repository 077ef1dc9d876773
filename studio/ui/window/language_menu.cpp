/*
 * Builds the language menu from the language table and the workspace's effective language. Picking
 * an entry goes straight to the store, and the next opening rebuilds the list with the check mark
 * in its new place.
 */
#include "ui/window/language_menu.h"

#include "store/studio_store.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/theme_color.h"
#include "ui/kit/verbatim_text.h"

LanguageMenu::LanguageMenu(StudioStore& store, QWidget* parent) : QMenu(parent), store_(store) {
    setObjectName(QStringLiteral("languageMenu"));
    connect(this, &QMenu::aboutToShow, this, &LanguageMenu::fill);
    fill();
}

const L10n::Language& LanguageMenu::current(const StudioStore& store) {
    return L10n::languageOrFirst(store.workspace().effectiveLanguage());
}

void LanguageMenu::fill() {
    clear();
    const QString code = store_.workspace().effectiveLanguage();
    const QIcon check = symbolIcon(QStringLiteral("checkmark"), QPalette::WindowText);
    for (const L10n::Language& language : L10n::top5Languages()) {
        QAction* item = addAction(Verbatim::actionText(language.flag + u' ' + language.name));
        // Compared with the raw code rather than with current(), whose fallback to the first entry
        // would put a check on a language that is not set.
        if (language.code == code) item->setIcon(check);
        connect(item, &QAction::triggered, this, [this, chosen = language.code] { store_.setLanguage(chosen); });
    }
    const L10n::Language& shown = current(store_);
    // The code test drops that same fallback, and the isTop5 test avoids listing a main language
    // twice. The row has no handler, as it names the language already in use.
    if (shown.code == code && !shown.isTop5) {
        addSeparator();
        addAction(check, Verbatim::actionText(shown.flag + u' ' + shown.name + QStringLiteral(" (") +
                                              shown.englishName + u')'));
    }
    addSeparator();
    connect(addAction(symbolIcon(QStringLiteral("magnifyingglass"), QPalette::WindowText),
                      Verbatim::actionText(store_.tr(L10n::Key::moreLanguages))),
            &QAction::triggered, this, [this] { store_.setLanguagePickerVisible(true); });
}
