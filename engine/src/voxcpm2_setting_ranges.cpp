/*
 * Compares numeric metadata of a model file with a table of ranges and stops at the first value
 * that lies outside. Each table row picks the number check or the list check by its max_values,
 * and both end in the same range test and the same log line. Nothing is kept between calls and no
 * value is handed back: the result is only whether loading may go on.
 */
#include "voxcpm2_setting_ranges.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "lm/common_log.h"

namespace {

using tensor::GgufType;

// Whole numbers print in full, where %g would turn 4194304 into 4.1943e+06. Fractions such as
// 0.001 use %g, and so does NaN, which is not equal to its own floor.
std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, v == std::floor(v) && std::fabs(v) < 1e15 ? "%.0f" : "%g", v);
    return text;
}

// NaN lies outside every range.
bool in_range(double v, const VoxCPM2SettingRange& r) { return (v >= r.min && v <= r.max) || (v == 0 && r.zero_means_default); }

// Returns false so that a check can end in its call.
bool refuse(const char* who, const std::string& what, double v, const VoxCPM2SettingRange& r) {
    lm::log_err("%s: %s is %s, expected %s%s..%s\n", who, what.c_str(), number_text(v).c_str(),
                r.zero_means_default ? "0 or " : "", number_text(r.min).c_str(), number_text(r.max).c_str());
    return false;
}

bool number_in_range(const tensor::GgufContext* gguf, int64_t id, const VoxCPM2SettingRange& r, const char* who) {
    double v = 0.0;
    switch (tensor::gguf_get_kv_type(gguf, id)) {
        case GgufType::UINT32: v = tensor::gguf_get_val_u32(gguf, id); break;
        case GgufType::FLOAT32: v = tensor::gguf_get_val_f32(gguf, id); break;
        default: return true;
    }
    return in_range(v, r) || refuse(who, r.key, v, r);
}

// One packed 4-byte element of the stored type.
double element(const uint8_t* bytes, GgufType type) {
    // Copied with memcpy because the bytes carry no alignment promise. For INT32 the cast brings
    // the sign back: 0xFFFFFFFF becomes -1, not 4294967295.
    uint32_t u = 0;
    std::memcpy(&u, bytes, sizeof u);
    if (type == GgufType::UINT32) return u;
    if (type == GgufType::INT32) return int32_t(u);
    float f = 0.0f;
    std::memcpy(&f, bytes, sizeof f);
    return f;
}

bool list_in_range(const tensor::GgufContext* gguf, int64_t id, const VoxCPM2SettingRange& r, const char* who) {
    if (tensor::gguf_get_kv_type(gguf, id) != GgufType::ARRAY) return true;
    const GgufType type = tensor::gguf_get_arr_type(gguf, id);
    if (type != GgufType::INT32 && type != GgufType::UINT32 && type != GgufType::FLOAT32) return true;
    const size_t n = tensor::gguf_get_arr_n(gguf, id);
    // Counted before any element is read, so an overlong list is refused at once.
    if (n > r.max_values) {
        lm::log_err("%s: %s has %zu values, expected at most %zu\n", who, r.key, n, r.max_values);
        return false;
    }
    if (n == 0) return true;
    const auto* bytes = static_cast<const uint8_t*>(tensor::gguf_get_arr_data(gguf, id));
    for (size_t i = 0; i < n; ++i) {
        // The step of 4 holds for the three types let through above.
        const double v = element(bytes + 4 * i, type);
        if (!in_range(v, r)) return refuse(who, std::string(r.key) + "[" + std::to_string(i) + "]", v, r);
    }
    return true;
}

}  // namespace

bool voxcpm2_settings_in_range(const tensor::GgufContext* gguf, std::span<const VoxCPM2SettingRange> table,
                               const char* who) {
    for (const VoxCPM2SettingRange& r : table) {
        // Without a file every key counts as absent, and the check passes.
        const int64_t id = gguf ? tensor::gguf_find_key(gguf, r.key) : -1;
        if (id < 0) continue;
        const bool ok = r.max_values == 0 ? number_in_range(gguf, id, r, who) : list_in_range(gguf, id, r, who);
        if (!ok) return false;
    }
    return true;
}
