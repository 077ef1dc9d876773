/*
 * Connects a model to streamed experts: it opens the manifest, checks it against the
 * hyperparameters, places layers on a device and answers the slot geometry queries. open_experts
 * comes first, since the check and the queries treat a null manifest as streaming being off. The
 * check also needs the hyperparameters filled in. Window sizes build on each other: the decode
 * window is the base for the per-layer windows, which the total adds up.
 */
#include "model_experts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "env_switch.h"
#include "log_internal.h"
#include "tensor/backend.h"

namespace lm {

namespace {

constexpr int32_t kBankPerLayer = 32;
constexpr int32_t kMaxWindow = 1024;
constexpr int32_t kDefaultPrefetch = 8;
constexpr int32_t kMaxPrefetch = 64;

tensor::Device* first_offload_device() {
    for (size_t i = 0; i < tensor::backend_dev_count(); ++i) {
        tensor::Device* dev = tensor::backend_dev_get(i);
        if (tensor::backend_dev_type(dev) != tensor::DeviceType::CPU) return dev;
    }
    return nullptr;
}

using AllocOnlyFn = tensor::BufferType* (*)(size_t index);

tensor::BufferType* alloc_only_type(tensor::Device* dev) {
    tensor::Registry* reg = tensor::backend_dev_backend_reg(dev);
    if (!reg) return nullptr;
    auto fn = reinterpret_cast<AllocOnlyFn>(
        tensor::backend_reg_get_proc_address(reg, "ggml_backend_dev_buffer_type_alloc_only"));
    // fn takes the device's index within its own registry, not the global one, so the registry is
    // searched for dev.
    const size_t n = tensor::backend_reg_dev_count(reg);
    if (!fn || n == 0) return nullptr;
    for (size_t i = 0; i < n; ++i) {
        if (tensor::backend_reg_dev_get(reg, i) == dev) return fn(i);
    }
    return nullptr;
}

// Pairs "layer:width" separated by spaces or commas, up to the first that does not parse.
void apply_layer_windows(const char* text, int32_t floor, std::vector<int32_t>& windows) {
    const char* p = text;
    while (true) {
        while (*p == ' ' || *p == ',') ++p;
        if (!*p) return;
        char* end = nullptr;
        const long layer = std::strtol(p, &end, 10);
        if (end == p || *end != ':') return;
        p = end + 1;
        const long width = std::strtol(p, &end, 10);
        if (end == p) return;
        p = end;
        // A pair with an unknown layer or a width below 1 is skipped and parsing goes on; a later
        // pair for the same layer wins. With floor 8, "0:4,1:2000" gives layer 0 a width of 8 and
        // layer 1 a width of 1024.
        if (layer >= 0 && layer < long(windows.size()) && width >= 1) {
            windows[size_t(layer)] = int32_t(std::clamp<long>(width, floor, kMaxWindow));
        }
    }
}

}  // namespace

void open_experts(Model& m) {
    const bool path_set = m.params.moe_experts_path && m.params.moe_experts_path[0] != '\0';
    const bool bank_set = m.params.moe_slot_bank >= 1;
    if (!path_set && !bank_set) return;
    // Past the return above at least one is set, so a difference means exactly one is missing.
    if (path_set != bank_set) {
        throw std::invalid_argument("MoE experts path and slot bank size must be set together");
    }
    m.experts = std::make_unique<moe_experts>(m.params.moe_experts_path);
}

void check_experts_hparams(const Model& m) {
    if (!m.experts) return;
    if (m.hp.arch != "qwen35moe") throw std::runtime_error("MoE experts currently supports only qwen35moe");
    if (uint32_t(m.experts->expert_count()) != m.hp.n_expert ||
        uint32_t(m.experts->expert_used_count()) != m.hp.n_expert_used) {
        throw std::runtime_error("MoE experts expert counts do not match model metadata");
    }
    const int32_t bank = m.params.moe_slot_bank;
    if (bank < m.experts->expert_used_count()) {
        throw std::runtime_error("MoE slot bank must be at least expert_used_count");
    }
    const int32_t layers = m.experts->layer_count();
    // The bank is shared by all layers, so its cap grows with their number: 40 layers allow 1280
    // slots.
    if (layers > 0 && bank > kBankPerLayer * layers) {
        throw std::runtime_error("MoE shared slot bank exceeds the bank=32-per-layer RAM budget");
    }
    const uint64_t per_slot = m.experts->bytes_per_slot_all_layers();
    // Averages a slot's bytes over the layers, as each shared slot is counted for one layer only.
    // A bank of 640 over 40 layers thus shows half the bank=32 figure. No layers gives 0 instead
    // of a division by zero.
    const uint64_t per_layer = layers < 1 ? 0 : per_slot / uint64_t(layers);
    LM_LOG_INFO("%s: MoE experts shared slot bank: %d slots, %d layers, %.2f MiB resident (bank=32 x layers was "
                "%.2f MiB)",
                "load_hparams", bank, layers, double(per_layer) * bank / 1048576.0,
                32.0 * double(per_slot) / 1048576.0);
}

void assign_devices(Model& m) {
    const int32_t n_layer = int32_t(m.hp.n_layer);
    m.layer_devices.assign(size_t(n_layer), nullptr);
    tensor::Device* dev = first_offload_device();
    if (!dev) return;
    const int32_t n_gpu = m.params.n_gpu_layers;
    // Layers are taken from the end, and one of the n_gpu count goes to no layer here: with 40
    // layers, 10 starts at 31 and places nine, 41 or more places all, and 0 or 1 places none. A
    // negative count places all.
    const int32_t first = n_gpu < 0 ? 0 : std::max(n_layer + 1 - n_gpu, 0);
    for (int32_t il = first; il < n_layer; ++il) m.layer_devices[size_t(il)] = dev;
    if (first >= n_layer) return;
    if (tensor::BufferType* buft = alloc_only_type(dev)) m.alloc_only_bufts.emplace(dev, buft);
}

int32_t Model::moe_decode_window() const {
    const char* env = std::getenv("LLAMA_MOE_DECODE_WINDOW");
    const int32_t layers = moe_experts_layer_count();
    if (!experts || !env || !*env || layers <= 0) return 0;
    // "auto" splits the bank evenly, so 256 slots over 32 layers give 8. Text that is not a number
    // reads as 0, which turns the window off below.
    int32_t w = std::strcmp(env, "auto") == 0 ? params.moe_slot_bank / layers : std::atoi(env);
    if (w < 1) return 0;
    const int32_t m = hp.n_expert_used ? int32_t(hp.n_expert_used) : 1;
    // A window has to hold all the experts one token uses, so a smaller positive width is raised,
    // not rejected.
    if (w < m) {
        LM_LOG_WARN("%s: MoE decode window %d < n_expert_used %d, clamped up", "moe_decode_window", w, m);
        w = m;
    }
    return std::min(w, kMaxWindow);
}

std::vector<int32_t> Model::moe_layer_windows() const {
    const int32_t layers = moe_experts_layer_count();
    if (!experts || layers <= 0) return {};
    std::vector<int32_t> windows(size_t(layers), moe_decode_window());
    // With the decode window off, the per-layer variable is not read, so it cannot turn windows on
    // by itself.
    if (windows[0] <= 0) return windows;
    if (const char* text = std::getenv("LLAMA_MOE_LAYER_WINDOWS")) {
        apply_layer_windows(text, std::max<int32_t>(int32_t(hp.n_expert_used), 1), windows);
    }
    return windows;
}

int32_t Model::moe_layer_windows_total() const {
    int32_t total = 0;
    for (int32_t w : moe_layer_windows()) total += w;
    return total;
}

int32_t Model::moe_prefetch_slots() const {
    if (!experts || !env_switch("LLAMA_MOE_LOOKAHEAD_PREFETCH")) return 0;
    const char* depth = std::getenv("LLAMA_MOE_LOOKAHEAD_PREFETCH_DEPTH");
    // Unset means 8, while an empty or non-numeric value reads as 0 and a value such as 100 is cut
    // to 64.
    return depth ? std::clamp(std::atoi(depth), 0, kMaxPrefetch) : kDefaultPrefetch;
}

const moe_experts_entry* Model::moe_experts_entry(const char* name) const {
    if (!name || !experts) return nullptr;
    const size_t n = std::strlen(name);
    // The length test leaves a bare ".dec" to be looked up as it stands, not as an empty name.
    if (n > 4 && std::strcmp(name + n - 4, ".dec") == 0) return experts->find(std::string(name, n - 4).c_str());
    return experts->find(name);
}

}  // namespace lm
