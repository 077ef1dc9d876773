// The welcome sheet: what the studio needs and promises, whether the bundled engine has been verified (followed
// live), the library folder, and the end of onboarding. Its header's close completes onboarding as "Start creating"
// does; Escape only closes it.
#pragma once

#include "ui/kit/sheet.h"

class QLabel;
class QPushButton;
class Spinner;
class StudioStore;

class SetupSheet final : public Sheet {
    Q_OBJECT

public:
    SetupSheet(StudioStore& store, QWidget* parent);

    // Completes onboarding, saves at once and closes the sheet.
    void finish();

private:
    void refreshEngine();

    StudioStore& store_;
    Spinner* spinner_;
    QLabel* engineMessage_;
    QPushButton* start_;
};

// The line under the engine's status: the installed tree's "FennimarDistributionNotice" when it is a text, as it
// is, else the development build's line.
QString distributionNotice(const QString& resources);
