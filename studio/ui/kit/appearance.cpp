/*
 * Takes the store's colour scheme, or the desktop's if the store has none, and applies it at start
 * and after either one reports a change.
 */
#include "ui/kit/appearance.h"

#include "store/studio_store.h"
#include "ui/kit/desktop_color_scheme.h"
#include "ui/kit/theme.h"

Appearance::Appearance(StudioStore& store, DesktopColorScheme& desktop, QObject* parent)
    : QObject(parent), store_(store), desktop_(desktop) {
    scheme_ = store_.colorScheme().value_or(desktop_.scheme());
    Theme::apply(scheme_);
    connect(&store_, &StudioStore::workspaceChanged, this, &Appearance::update);
    connect(&desktop_, &DesktopColorScheme::changed, this, &Appearance::update);
}

void Appearance::update() {
    const ColorScheme scheme = store_.colorScheme().value_or(desktop_.scheme());
    if (scheme == scheme_) return;
    scheme_ = scheme;
    // The theme is applied before the signal, so receivers already find the new colours.
    Theme::apply(scheme_);
    emit schemeChanged();
}
