/*
 * Looks up a page's title through the store's translation, so the result is in the language the
 * store uses at the time of the call.
 */
#include "ui/window/page_title.h"

#include "store/studio_store.h"

QString pageTitle(const StudioStore& store, AppPage page) {
    switch (page) {
        case AppPage::studio: return store.tr(L10n::Key::studio);
        case AppPage::projects: return store.tr(L10n::Key::projects);
        case AppPage::history: return store.tr(L10n::Key::history);
        case AppPage::voices: return store.tr(L10n::Key::myVoices);
        case AppPage::exports: return store.tr(L10n::Key::exports);
        case AppPage::settings: return store.tr(L10n::Key::settings);
    }
    // Reached only with a value outside the enumeration.
    return {};
}
