/*
 * Loads an experts manifest into a table from tensor name to the place of its experts on disk. The
 * constructor finds the JSON file, checks the header and the model's expert counts, then turns
 * each routed element into an entry whose extent is checked against the real file. Those counts
 * must be read first, because every entry is compared with them. Any failure throws, so a
 * constructed object has at least one entry; find then only looks names up.
 */
#include "lm/moe_experts.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

namespace lm {

namespace {

using nlohmann::json;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The buffer holds 1023 characters and the terminator; longer messages are cut, not overrun.
std::string format(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

const char* const kFamilies[] = {"ffn_gate_exps", "ffn_up_exps", "ffn_down_exps", "ffn_gate_up_exps"};

bool is_family(const std::string& family) {
    for (const char* f : kFamilies) {
        if (family == f) return true;
    }
    return false;
}

// A JSON integer that fits T exactly. Other kinds of value go to the library, which throws its
// type error; fractions, negative values of unsigned fields and values beyond T's range give false,
// where a plain conversion would wrap or truncate them into other, valid-looking numbers.
template <typename T>
bool exact_integer(const json& value, T& out) {
    if (!value.is_number()) {
        out = value.get<T>();
        return true;
    }
    // Even a whole value such as 4.0 is refused when written as a float.
    if (value.is_number_float()) return false;
    // Comparing as uint64_t before the cast is what catches wrapping: 5000000000 for an int32_t
    // exceeds 2147483647 and gives false.
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        if (v > uint64_t(std::numeric_limits<T>::max())) return false;
        out = T(v);
        return true;
    }
    const int64_t v = value.get<int64_t>();
    // For unsigned T the minimum is 0, so negatives stop here. The v > 0 guard keeps a valid -1 of
    // a signed T from turning into a huge unsigned number in the second comparison.
    if (v < int64_t(std::numeric_limits<T>::min()) ||
        (v > 0 && uint64_t(v) > uint64_t(std::numeric_limits<T>::max()))) {
        return false;
    }
    out = T(v);
    return true;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

tensor::Type quant_type_of(const std::string& text) {
    const std::string wanted = lower(text);
    for (int id = 0; id < int(tensor::Type::COUNT); ++id) {
        if (lower(tensor::type_name(tensor::Type(id))) == wanted) return tensor::Type(id);
    }
    throw std::runtime_error(format("unknown MoE experts quant type '%s'", wanted.c_str()));
}

std::filesystem::path manifest_path(const char* path) {
    if (!path || !*path) throw std::invalid_argument("MoE experts path is empty");
    std::error_code ec;
    // With the error code a missing path does not throw here; it is taken as a file name and fails
    // when opened.
    if (std::filesystem::is_directory(path, ec)) return std::filesystem::path(path) / "manifest.json";
    return path;
}

// Each check makes the next sum or product safe from wrapping. It needs at least one expert and a
// nonzero slice size, which read_entry has ensured, so the stride is nonzero by the time it
// divides. With offset 200, 100 bytes per expert, stride 300 and 16 experts, the slice ends at 300
// and the file needs 15 * 300 + 300 = 4800 bytes.
void check_placement(const moe_experts_entry& e) {
    const char* name = e.tensor_name.c_str();
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    if (e.repacked_offset > max - e.bytes_per_expert) {
        throw std::runtime_error(format("MoE experts entry '%s' overflows family extent", name));
    }
    const uint64_t slice_end = e.repacked_offset + e.bytes_per_expert;
    if (e.expert_stride < slice_end) {
        throw std::runtime_error(format("invalid expert stride for MoE experts entry '%s'", name));
    }
    const uint64_t later = uint64_t(e.expert_count - 1);
    if ((max - slice_end) / e.expert_stride < later) {
        throw std::runtime_error(format("MoE experts entry '%s' overflows file extent", name));
    }
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(e.repacked_file, ec);
    // The error is tested first because a failed file_size returns the largest value, which would
    // pass the size comparison.
    if (ec || size < later * e.expert_stride + slice_end) {
        throw std::runtime_error(
            format("MoE experts file '%s' is too small for tensor '%s'", e.repacked_file.c_str(), name));
    }
}

// The entry of one element, or false when its family is not a routed one.
bool read_entry(const json& item, const std::filesystem::path& folder, int32_t model_experts, moe_experts_entry& e) {
    e.tensor_family = item.at("tensor_family").get<std::string>();
    // Leaving before the other fields are read lets elements of other families omit them or hold
    // other types.
    if (!is_family(e.tensor_family)) return false;
    const json& layer = item.at("layer");
    e.tensor_name = item.at("tensor_name").get<std::string>();
    // File names are relative to the manifest's folder; an absolute one replaces the folder.
    e.repacked_file = (folder / item.at("repacked_file").get<std::string>()).string();
    e.quant_type = quant_type_of(item.at("quant_type").get<std::string>());
    bool exact = exact_integer(layer, e.layer) && exact_integer(item.at("repacked_offset"), e.repacked_offset) &&
                 exact_integer(item.at("exact_byte_length"), e.exact_byte_length) &&
                 exact_integer(item.at("bytes_per_expert"), e.bytes_per_expert) &&
                 exact_integer(item.at("expert_stride"), e.expert_stride);
    if (exact && item.contains("expert_count")) {
        exact = exact_integer(item.at("expert_count"), e.expert_count);
    } else if (exact) {
        // Without a stated count it follows from the sizes, as 3200 / 200 = 16. A zero slice size
        // skips the division and is refused below.
        e.expert_count = e.bytes_per_expert ? int32_t(e.exact_byte_length / e.bytes_per_expert) : 0;
    }
    if (!exact || e.layer < 0 || e.bytes_per_expert == 0 || e.expert_count != model_experts) {
        throw std::runtime_error(format("invalid MoE experts entry '%s'", e.tensor_name.c_str()));
    }
    check_placement(e);
    return true;
}

std::string kind_of(const json& doc) {
    // When both keys are present, experts_kind decides.
    return doc.contains("experts_kind") ? doc.value("experts_kind", std::string())
                                         : doc.value("sidecar_kind", std::string());
}

}  // namespace

moe_experts::moe_experts(const char* path) {
    const std::filesystem::path manifest = manifest_path(path);
    std::ifstream in(manifest);
    if (!in) throw std::runtime_error(format("failed to open MoE experts manifest '%s'", manifest.c_str()));
    json doc;
    in >> doc;

    int32_t schema = 0;
    // A missing version reads as 0 and is refused like any other unsupported one.
    if (!exact_integer(doc.value("schema_version", json(0)), schema) || schema != 1) throw std::runtime_error("unsupported MoE experts schema version");
    const std::string kind = kind_of(doc);
    if (kind != "zelk_moe_gguf" && kind != "flashmoe_gguf") {
        throw std::runtime_error(format("unsupported MoE experts kind '%s'", kind.c_str()));
    }
    const std::string layout = doc.value("layout", std::string());
    if (layout != "layer_major_expert" && layout != "expert_major") {
        throw std::runtime_error(format("MoE experts layout '%s' is not expert-major", layout.c_str()));
    }
    const json& model = doc.at("model");
    const bool counts_exact = exact_integer(model.at("expert_count"), expert_count_) &&
                              exact_integer(model.at("expert_used_count"), expert_used_count_);
    // The lower bound of 1 also protects check_placement, which subtracts one from the count.
    if (!counts_exact || expert_count_ < 1 || expert_used_count_ < 1 || expert_used_count_ > expert_count_) {
        throw std::runtime_error("invalid expert counts in MoE experts manifest");
    }

    entries_.max_load_factor(1.0f);
    std::set<int32_t> layers;
    const std::filesystem::path folder = manifest.parent_path();
    for (const json& item : doc.at("entries")) {
        moe_experts_entry e;
        if (!read_entry(item, folder, expert_count_, e)) continue;
        // Summed over all families and layers, this is the cost of one slot in every expert
        // tensor.
        bytes_per_slot_all_layers_ += e.bytes_per_expert;
        // A layer usually contributes several families, so a set counts it once.
        layers.insert(e.layer);
        // The key is copied first because the same call moves the entry away.
        const std::string name = e.tensor_name;
        if (!entries_.emplace(name, std::move(e)).second) {
            throw std::runtime_error("duplicate tensor in MoE experts manifest");
        }
    }
    if (entries_.empty()) throw std::runtime_error("MoE experts manifest has no routed expert tensors");
    layer_count_ = int32_t(layers.size());
}

// The result points into this object's table, so it must not outlive the object.
const moe_experts_entry* moe_experts::find(const char* tensor_name) const {
    if (!tensor_name) return nullptr;
    const auto it = entries_.find(tensor_name);
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace lm
