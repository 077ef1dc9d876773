// The hardware settings that decide how the engine starts, and the update checker's version comparison, its
// release record's JSON form and the automatic-check setting.
#pragma once

#include <QString>

#include "app/check_list.h"

class StudioStore;

namespace HardwareUpdateChecks {

// Leaves the suite store with the turbo preset's values and CPU-only mode on.
void hardware(StudioStore& store, CheckList& list);
// resources: the installed tree's, whose Info.json names the running version.
void updates(const QString& resources, CheckList& list);

}  // namespace HardwareUpdateChecks
