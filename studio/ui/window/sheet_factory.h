// The sheet shown for each of the store's sheet flags, built anew for every presentation.
#pragma once

#include "ui/kit/sheet_kind.h"
#include "ui/kit/view_platform.h"

class QWidget;
class Sheet;
class StudioStore;

Sheet* createSheet(SheetKind kind, StudioStore& store, const ViewPlatform& platform, QWidget* parent);
