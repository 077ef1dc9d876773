// The stand-in of a sheet whose content the studio does not have yet: its header, with nothing beneath.
#pragma once

#include "ui/kit/sheet.h"
#include "ui/kit/sheet_kind.h"

class StudioStore;

class PlaceholderSheet final : public Sheet {
    Q_OBJECT

public:
    PlaceholderSheet(SheetKind kind, QWidget* parent);
};

// The factory of SheetHost for kinds without a sheet of their own.
Sheet* placeholderSheet(SheetKind kind, StudioStore& store, QWidget* parent);
