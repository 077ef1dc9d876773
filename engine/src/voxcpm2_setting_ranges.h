// The ranges that the numeric settings of the model files must lie in. Each component checks the keys
// it reads against its own table when it loads, before any size is computed from them: a value outside
// its range refuses the file with one line naming the key and the value.
#pragma once

#include <cstddef>
#include <span>

#include "tensor/gguf.h"

struct VoxCPM2SettingRange {
    const char* key;
    double min;
    double max;
    size_t max_values = 0;            // 0: one number; otherwise a list of at most this many numbers
    bool zero_means_default = false;  // 0 is also accepted: the file's way of saying "use the default"
};

// Keys that more than one component reads, with one range for all of them.
inline constexpr VoxCPM2SettingRange kVoxCPM2PatchSizeRange{"voxcpm.patch_size", 1, 64};
inline constexpr VoxCPM2SettingRange kVoxCPM2FeatDimRange{"voxcpm.feat_dim", 1, 4096};
inline constexpr VoxCPM2SettingRange kVoxCPM2RopeLongFactorRange{"voxcpm.rope.long_factor", 0.001, 100000, 4096};

// False, after one line "<who>: <key> is <value>, expected <min>..<max>" ("expected 0 or <min>..<max>"
// where 0 is accepted too; or "<key> has <n> values,
// expected at most <m>"), when a key of the table holds a value outside its range. Only the stored
// forms the components read are checked: a UINT32 or FLOAT32 number, an ARRAY of INT32, UINT32 or
// FLOAT32. An absent key, or one of another type, leaves the component's default in place.
bool voxcpm2_settings_in_range(const tensor::GgufContext* gguf, std::span<const VoxCPM2SettingRange> table,
                               const char* who);
