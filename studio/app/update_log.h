// The progress updates of one synthesis, recorded from the bridge's ticker thread and read on the driver's.
#pragma once

#include <mutex>
#include <vector>

#include "model/generation_update.h"

class UpdateLog {
public:
    void add(const GenerationUpdate& update) {
        const std::lock_guard guard(lock_);
        items_.push_back(update);
    }

    std::vector<GenerationUpdate> values() const {
        const std::lock_guard guard(lock_);
        return items_;
    }

private:
    mutable std::mutex lock_;
    std::vector<GenerationUpdate> items_;
};
