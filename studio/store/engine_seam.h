// Puts the engine state where a test or a staged picture needs it without running the check. The views read the
// engine state from the store and never set it.
#pragma once

#include "store/studio_store.h"

class EngineSeam {
public:
    static void setReady(StudioStore& store, bool ready) { store.setEngineReady(ready); }
    static void setChecking(StudioStore& store, bool checking) { store.setEngineChecking(checking); }
    static void setMessage(StudioStore& store, QString message) { store.setEngineMessage(std::move(message)); }
};
