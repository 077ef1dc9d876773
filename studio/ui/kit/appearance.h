// Keeps the application in the store's colour scheme, or in the desktop's while the store follows the system.
#pragma once

#include <QObject>

#include "store/color_scheme.h"

class DesktopColorScheme;
class StudioStore;

class Appearance : public QObject {
    Q_OBJECT

public:
    // Applies the scheme at once; both must outlive this object.
    Appearance(StudioStore& store, DesktopColorScheme& desktop, QObject* parent = nullptr);

    ColorScheme scheme() const { return scheme_; }

signals:
    void schemeChanged();

private:
    // Repaints every window only when the scheme really changes, not on each edit of the workspace.
    void update();

    StudioStore& store_;
    DesktopColorScheme& desktop_;
    ColorScheme scheme_ = ColorScheme::light;
};
