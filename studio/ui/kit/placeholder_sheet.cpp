/*
 * Builds a fixed-size sheet that shows only a header, using the kind's name for the window title,
 * the accessible name and the heading alike; the callback given to the header rejects the sheet.
 */
#include "ui/kit/placeholder_sheet.h"

#include <QVBoxLayout>

#include "ui/kit/sheet_header.h"

PlaceholderSheet::PlaceholderSheet(SheetKind kind, QWidget* parent) : Sheet(parent) {
    setWindowTitle(SheetKinds::name(kind));
    setAccessibleName(SheetKinds::name(kind));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(new SheetHeader(SheetKinds::name(kind), QStringLiteral("Not available in this version yet."),
                                      [this] { reject(); }));
    layout->addStretch();
    setFixedSize(560, 360);
}

Sheet* placeholderSheet(SheetKind kind, StudioStore&, QWidget* parent) { return new PlaceholderSheet(kind, parent); }
