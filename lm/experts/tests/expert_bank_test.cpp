// Models loaded with an experts manifest and a slot bank: the parameter and hyperparameter checks,
// the bank's groups, slots, names and windows, the environment's windows and prefetch reserve, and
// stripped models on an offload device and on the CPU.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "model.h"
#include "moe_test_support.h"
#include "tensor/backend.h"
#include "test_models/host_offload_device.h"

namespace {

using moe_test::LogCapture;
using moe_test::ModelPtr;
using test_models::moe_fixture_dir;

// Registered during static initialization, before the tests run; the test framework takes
// ownership of the object.
const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

// Sets (or with nullopt unsets) variables for the scope and restores what was there before.
class Environment {
public:
    // Old values are copied into strings because a later setenv may invalidate what getenv
    // returned. The names are kept as bare pointers, so they must outlive the scope, as literals
    // do.
    Environment(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
        }
    }
    // An empty optional means the variable did not exist, so it is removed rather than set to an
    // empty string.
    ~Environment() {
        for (const auto& [name, value] : saved_) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Q8_0 packs 32 values into 34 bytes, so a row of 64 takes 68 bytes and 32 rows take 2176.
constexpr uint64_t kQ8Slice = 32 * 2 * 34;  // one expert of [64, 32] in Q8_0

// 40 layers, 16 experts, 8 per token.
test_models::MoeModelOptions forty_layers() {
    // Later expectations depend on these sizes: 320 slots over 40 layers give 8 each, exactly the
    // experts used per token, and 1280 slots are 32 per layer.
    test_models::MoeModelOptions o;
    o.n_layer = 40;
    o.n_expert = 16;
    o.n_expert_used = 8;
    return o;
}

struct Files {
    std::string model, stripped, experts;
};

// The name selects the fixture folder, so each different set of options needs a name of its own.
Files files(const std::string& name, const test_models::MoeModelOptions& options) {
    const std::string dir = moe_fixture_dir(name, options);
    return {dir + "/moe.gguf", dir + "/moe-stripped.gguf", dir + "/moe-experts"};
}

const Files& forty() {
    // Built at the first call and shared by the tests that follow in the same process.
    static const Files f = files("forty", forty_layers());
    return f;
}

TEST(ExpertBank, PathAndBankMustBeSetTogether) {
    const Files f = files("tiny", {});
    struct Case {
        const char* path;
        int32_t bank;
        bool loads;
    };
    // An empty path counts as no path, just like null, and a negative bank counts as no bank, so
    // the last two cases load as ordinary models.
    for (const Case& c : {Case{f.experts.c_str(), 0, false}, Case{"", 16, false}, Case{nullptr, 16, false},
                          Case{"", 0, true}, Case{nullptr, -3, true}}) {
        LogCapture log;
        ModelPtr m(f.model, c.path, c.bank);
        EXPECT_EQ(m.model != nullptr, c.loads) << c.bank;
        if (c.loads) {
            EXPECT_FALSE(m.model->moe_slot_bank_enabled());
        } else {
            EXPECT_NE(log.find("MoE experts path and slot bank size must be set together"), "");
        }
    }
}

TEST(ExpertBank, TheJsonLibrarysOwnErrorsEndTheLoadWithTheirText) {
    const std::filesystem::path dir = test_models::fixture_dir() / "broken-manifest";
    std::filesystem::create_directories(dir);
    // The object is never closed, so the parser itself fails before any manifest field is checked.
    std::ofstream(dir / "manifest.json") << "{\"schema_version\": 1,";
    LogCapture log;
    ModelPtr m(files("tiny", {}).model, dir.c_str(), 4);
    EXPECT_EQ(m.model, nullptr);
    const std::string line = log.find("failed to load model from");
    EXPECT_NE(line.find("[json.exception.parse_error."), std::string::npos) << line;
}

TEST(ExpertBank, HyperparametersMustFitTheManifest) {
    // Only the manifest says 10 experts per token; the model's metadata still says 8.
    test_models::MoeModelOptions ten = forty_layers();
    ten.manifest_expert_used = 10;
    const Files mismatch = files("forty-used-10", ten);
    // A model of another architecture is paired with a valid manifest, so the refusal comes from
    // the model and not from the manifest.
    const Files minicpm{test_models::model_path("minicpm"), "", forty().experts};
    struct Case {
        const Files* f;
        int32_t bank;
        const char* message;  // null: loads
    };
    // The budget is 40 * 32 = 1280 slots, so 1281 is the first size refused, and 7 is one below
    // the 8 experts per token. The mismatched manifest also uses 1281 yet expects the count
    // message, which fixes the order of the checks: counts before budget.
    const Case cases[] = {
        {&forty(), 1280, nullptr},
        {&forty(), 1281, "MoE shared slot bank exceeds the bank=32-per-layer RAM budget"},
        {&forty(), 7, "MoE slot bank must be at least expert_used_count"},
        {&mismatch, 1281, "MoE experts expert counts do not match model metadata"},
        {&minicpm, 320, "MoE experts currently supports only qwen35moe"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        ModelPtr m(c.f->model, c.f->experts.c_str(), c.bank);
        SCOPED_TRACE(c.bank);
        if (!c.message) {
            ASSERT_NE(m.model, nullptr);
            // 1280 slots * 3 families * 2176 bytes = 8355840 bytes, which is 7.97 MiB.
            EXPECT_NE(log.find("load_hparams: MoE experts shared slot bank: 1280 slots, 40 layers, 7.97 MiB resident "
                               "(bank=32 x layers was 7.97 MiB)"),
                      "");
            continue;
        }
        EXPECT_EQ(m.model, nullptr);
        EXPECT_NE(log.find(std::string("failed to load model from '") + c.f->model + "': " + c.message), "");
    }
}

TEST(ExpertBank, SeparateFamiliesFormThreeGroupsOfSharedSlots) {
    // Unsetting both variables keeps settings of the calling shell from adding windows or reserved
    // slots.
    Environment env{{"LLAMA_MOE_DECODE_WINDOW", std::nullopt}, {"LLAMA_MOE_LOOKAHEAD_PREFETCH", std::nullopt}};
    LogCapture log;
    ModelPtr m(forty().model, forty().experts.c_str(), 320);
    ASSERT_NE(m.model, nullptr);
    // 320 slots * 3 families * 2176 bytes come to 1.99 MiB, and 40 layers * 3 families give the
    // 120 windows.
    EXPECT_NE(log.find("load_arch_tensors: MoE bank 3 groups (family x quant), 1.99 MiB resident; 120 prefill windows "
                       "(no decode windows)"),
              "");
    EXPECT_NE(log.find("virtualize_expert_tensor: virtualized blk.0.ffn_up_exps.weight from 16 experts to 320 slots"), "");
    const lm::LayerWeights& first = m.model->layers[0];
    const lm::LayerWeights& later = m.model->layers[17];
    // The third dimension counts slots, not the model's 16 experts.
    for (const tensor::Tensor* t : {first.ffn_gate_exps, first.ffn_up_exps, first.ffn_down_exps, later.ffn_up_exps}) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->ne[2], 320);
        EXPECT_NE(t->data, nullptr);
        EXPECT_EQ(first.ffn_up_exps_dec, nullptr);
    }
    // Layers own no expert storage of their own: layers 0 and 17 must be views of one base, at the
    // same address and in the same buffer. The base carries the name of the first layer in its
    // group.
    const tensor::Tensor* base = first.ffn_up_exps->view_src;
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->name, "blk.0.ffn_up_exps.weight.base");
    EXPECT_EQ(first.ffn_up_exps->name, "blk.0.ffn_up_exps.weight");
    EXPECT_EQ(later.ffn_up_exps->view_src, base);
    EXPECT_EQ(later.ffn_up_exps->data, base->data);
    EXPECT_EQ(later.ffn_up_exps->buffer, base->buffer);
    EXPECT_EQ(first.ffn_up_exps->buffer, base->buffer);
    EXPECT_FALSE(tensor::backend_buffer_get_usage(base->buffer) == tensor::BufferUsage::WEIGHTS);
}

TEST(ExpertBank, DecodeWindowsFollowTheSharedBank) {
    Environment env{{"LLAMA_MOE_DECODE_WINDOW", "auto"}, {"LLAMA_MOE_LAYER_WINDOWS", std::nullopt},
                    {"LLAMA_MOE_LOOKAHEAD_PREFETCH", std::nullopt}};
    LogCapture log;
    ModelPtr m(forty().model, forty().experts.c_str(), 320);
    ASSERT_NE(m.model, nullptr);
    // The automatic width is 320 / 40 = 8; the last part of the message says that individual layer
    // widths are off.
    EXPECT_NE(log.find("120 prefill windows, 120 decode windows (c=8, 按层宽度 off)"), "");
    const tensor::Tensor* base = m.model->layers[0].ffn_down_exps->view_src;
    // The base holds the 320 shared slots followed by 40 windows of 8, hence 640.
    EXPECT_EQ(base->ne[2], 640);
    for (int k : {0, 1, 39}) {
        const tensor::Tensor* dec = m.model->layers[size_t(k)].ffn_down_exps_dec;
        ASSERT_NE(dec, nullptr);
        EXPECT_EQ(dec->name, "blk." + std::to_string(k) + ".ffn_down_exps.weight.dec");
        EXPECT_EQ(dec->ne[2], 8);
        EXPECT_EQ(dec->view_src, base);
        // Windows lie in layer order behind the shared slots. Layer 39 starts at slot 320 + 312 =
        // 632, byte 1375232, and its 8 slots end exactly at 640.
        EXPECT_EQ(dec->view_offs, (320 + 8 * uint64_t(k)) * kQ8Slice);
        // A window must resolve to the very same entry as its bank tensor, so the pointers are
        // compared, not the contents.
        EXPECT_EQ(m.model->moe_experts_entry(dec->name.c_str()), m.model->moe_experts_entry(
                                                                     ("blk." + std::to_string(k) + ".ffn_down_exps.weight").c_str()));
    }
    // A bare suffix leaves no tensor name to look up.
    EXPECT_EQ(m.model->moe_experts_entry(".dec"), nullptr);
    EXPECT_EQ(m.model->moe_experts_entry(nullptr), nullptr);
}

TEST(ExpertBank, ADownProjectionOfAnotherTypeFormsItsOwnGroup) {
    test_models::MoeModelOptions o = forty_layers();
    // Layers 0 to 19 keep their down projection in the default type, so this family splits in two
    // and the groups become gate, up and two of down.
    o.down_type = tensor::Type::F16;
    o.down_type_from_layer = 20;
    const Files f = files("forty-f16-down", o);
    Environment env{{"LLAMA_MOE_DECODE_WINDOW", std::nullopt}};
    LogCapture log;
    ModelPtr m(f.model, f.experts.c_str(), 320);
    ASSERT_NE(m.model, nullptr);
    EXPECT_NE(log.find("MoE bank 4 groups (family x quant)"), "");
    // Sharing stops at the type change: layer 19 still uses the base of layer 0, while layers 20
    // and 39 share the new one, named after layer 20.
    EXPECT_EQ(m.model->layers[19].ffn_down_exps->view_src, m.model->layers[0].ffn_down_exps->view_src);
    const tensor::Tensor* own = m.model->layers[20].ffn_down_exps->view_src;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->name, "blk.20.ffn_down_exps.weight.base");
    EXPECT_EQ(own->type, tensor::Type::F16);
    EXPECT_EQ(m.model->layers[39].ffn_down_exps->view_src, own);
}

TEST(ExpertBank, WindowsAndPrefetchReserveReadTheEnvironmentAtEveryCall) {
    ModelPtr m(forty().model, forty().experts.c_str(), 320);
    ASSERT_NE(m.model, nullptr);
    const lm::Model& model = *m.model;
    struct Case {
        std::optional<std::string> window, layers;
        int32_t expect_window;
        std::vector<std::pair<int, int32_t>> expect_layers;  // layer -> width; others expect_window
    };
    // Layer widths count only when the global window is on. A width of 5000 is cut to 1024, and 3
    // is raised to the 8 experts per token; layer widths obey the same limits, so 3:2000 gives
    // 1024 and 7:4 gives 8. Commas and spaces separate pairs but a semicolon does not, so the pair
    // after it is lost while 0:16 holds. Layer 45 does not exist and is skipped without losing
    // 2:9.
    const Case cases[] = {
        {std::nullopt, "0:16", 0, {}},
        {"auto", std::nullopt, 8, {}},
        {"0", std::nullopt, 0, {}},
        {"-3", std::nullopt, 0, {}},
        {"abc", std::nullopt, 0, {}},
        {"5000", std::nullopt, 1024, {}},
        {"3", std::nullopt, 8, {}},
        {"8", "0:16, 3:2000 7:4", 8, {{0, 16}, {3, 1024}, {7, 8}}},
        {"8", "0:16;1:32", 8, {{0, 16}, {1, 8}}},
        {"8", "45:16,2:9", 8, {{2, 9}}},
    };
    for (const Case& c : cases) {
        Environment env{{"LLAMA_MOE_DECODE_WINDOW", c.window}, {"LLAMA_MOE_LAYER_WINDOWS", c.layers}};
        SCOPED_TRACE(c.window.value_or("unset") + " / " + c.layers.value_or("unset"));
        EXPECT_EQ(model.moe_decode_window(), c.expect_window);
        std::vector<int32_t> want(40, c.expect_window);
        // Layers not listed keep the global width, so an override that leaks into a neighbour
        // fails the comparison.
        for (const auto& [layer, width] : c.expect_layers) want[size_t(layer)] = width;
        EXPECT_EQ(model.moe_layer_windows(), want);
    }
    struct Reserve {
        std::optional<std::string> on, depth;
        int32_t slots;
    };
    // The depth defaults to 8 and is held between 0 and 64. It has no effect unless the switch is
    // on, and an empty switch counts as off.
    for (const Reserve& r : {Reserve{"1", std::nullopt, 8}, Reserve{"1", "100", 64}, Reserve{"1", "-2", 0},
                             Reserve{"0", "4", 0}, Reserve{"", "4", 0}, Reserve{std::nullopt, "4", 0}}) {
        Environment env{{"LLAMA_MOE_LOOKAHEAD_PREFETCH", r.on}, {"LLAMA_MOE_LOOKAHEAD_PREFETCH_DEPTH", r.depth}};
        EXPECT_EQ(model.moe_prefetch_slots(), r.slots) << r.on.value_or("unset") << " " << r.depth.value_or("unset");
    }
    Environment env{{"LLAMA_MOE_DECODE_WINDOW", "auto"}, {"LLAMA_MOE_LAYER_WINDOWS", "0:16"}};
    // Layer 0 takes 16 and the other 39 take 8 each, 328 in all.
    EXPECT_EQ(model.moe_layer_windows_total(), 16 + 39 * 8);
    // 30 / 40 rounds down to 0, which must mean no windows rather than a width raised to 8.
    ModelPtr small(forty().model, forty().experts.c_str(), 30);
    ASSERT_NE(small.model, nullptr);
    LogCapture log;
    EXPECT_EQ(small.model->moe_decode_window(), 0) << "auto with fewer slots than layers leaves windows off";
    EXPECT_EQ(small.model->moe_layer_windows(), std::vector<int32_t>(40, 0));
    // Turning windows off this way is not a clamp, so no warning may appear.
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(model.moe_slot_bank_size(), 320);
    EXPECT_EQ(model.moe_experts_layer_count(), 40);
}

TEST(ExpertBank, DecodeWindowBelowTheExpertsPerTokenIsRaisedWithAWarning) {
    test_models::MoeModelOptions o = forty_layers();
    // Model and manifest both say 10 here, so the load passes the count check and the width alone
    // is tested.
    o.n_expert_used = 10;
    const Files f = files("forty-used-10-both", o);
    ModelPtr m(f.model, f.experts.c_str(), 320);
    ASSERT_NE(m.model, nullptr);
    Environment env{{"LLAMA_MOE_DECODE_WINDOW", "auto"}};
    LogCapture log;
    // The automatic width 320 / 40 = 8 could not hold one token's 10 experts, so it becomes 10.
    EXPECT_EQ(m.model->moe_decode_window(), 10);
    EXPECT_NE(log.find("moe_decode_window: MoE decode window 8 < n_expert_used 10, clamped up"), "");
}

TEST(ExpertBank, StrippedModelLoadsOnlyOnADeviceWithAllocOnlyMemory) {
    // The device has to be registered before the load that is expected to place tensors on it.
    tensor::Device* device = test_models::register_host_offload_device();
    const Files f = files("tiny", {});
    {
        LogCapture log;
        ModelPtr m(f.stripped, f.experts.c_str(), 4);
        ASSERT_NE(m.model, nullptr);
        EXPECT_EQ(log.find("are not used"), "");
        EXPECT_EQ(m.model->alloc_only_bufts.at(device), test_models::host_offload_alloc_only_buffer_type());
        const tensor::Tensor* base = m.model->layers[1].ffn_gate_exps->view_src;
        // The bank's base must live in the device's alloc-only memory, with 4 slots.
        EXPECT_EQ(tensor::backend_buffer_get_type(base->buffer), test_models::host_offload_alloc_only_buffer_type());
        EXPECT_EQ(base->ne[2], 4);
    }
    LogCapture log;
    // The final 0 offloads no layers. The CPU has no alloc-only buffer type, so the load must stop
    // at the first stripped expert tensor.
    ModelPtr cpu(f.stripped, f.experts.c_str(), 4, 0);
    EXPECT_EQ(cpu.model, nullptr);
    EXPECT_NE(log.find("create_expert_tensor_from_manifest: backend has no alloc-only buft, cannot synthesize stripped "
                       "expert tensor 'blk.0.ffn_down_exps.weight'"),
              "");
}

TEST(ExpertBank, WithoutABankRoutedExpertsTakeTheDevicesAllocOnlyMemory) {
    test_models::register_host_offload_device();
    ModelPtr m(files("tiny", {}).model);
    ASSERT_NE(m.model, nullptr);
    const tensor::Tensor* up = m.model->layers[0].ffn_up_exps;
    EXPECT_EQ(tensor::backend_buffer_get_type(up->buffer), test_models::host_offload_alloc_only_buffer_type());
    // Only routed experts get a buffer of their own here; the attention weight of the same layer
    // has none.
    EXPECT_EQ(m.model->layers[0].wq->buffer, nullptr);
    ModelPtr cpu(files("tiny", {}).model, nullptr, 0, 0);
    ASSERT_NE(cpu.model, nullptr);
    EXPECT_EQ(cpu.model->layers[0].ffn_up_exps->buffer, nullptr);
    // The count takes in the output layer, as the reference's does: 2 offloads the last layer only.
    ModelPtr last(files("tiny", {}).model, nullptr, 0, 2);
    // One of the 2 goes to the output layer and the other to layer 1, so layer 0 keeps no buffer.
    ASSERT_NE(last.model, nullptr);
    EXPECT_EQ(last.model->layers[0].ffn_up_exps->buffer, nullptr);
    EXPECT_NE(last.model->layers[1].ffn_up_exps->buffer, nullptr);
}

TEST(ExpertBank, NoOwnAllocSwitchIsReadOncePerProcess) {
    // This style runs each death test in a freshly started process, so a value cached by an
    // earlier load cannot leak in.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string model = files("tiny", {}).model;
    for (const char* value : {"1", "0"}) {
        // The switch is negative: 0 allows the separate allocation and 1 suppresses it.
        const bool own = std::string(value) == "0";
        // The child loads once, flips the variable and loads again; exit code 0 needs the first
        // load to follow the variable and the second to repeat the first. std::_Exit skips static
        // destructors and exit handlers.
        EXPECT_EXIT(
            {
                setenv("LLAMA_MOE_NO_OWN_ALLOC", value, 1);
                test_models::register_host_offload_device();
                ModelPtr m(model);
                const bool took_own = m.model && m.model->layers[0].ffn_up_exps->buffer != nullptr;
                setenv("LLAMA_MOE_NO_OWN_ALLOC", own ? "1" : "0", 1);
                ModelPtr again(model);
                const bool same = again.model && (again.model->layers[0].ffn_up_exps->buffer != nullptr) == took_own;
                std::_Exit(took_own == own && same ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << value;
    }
}

TEST(ExpertBank, AContextOfABankModelIsRefusedUntilTheSlotRuntimeExists) {
    const Files f = files("tiny", {});
    ModelPtr m(f.model, f.experts.c_str(), 4);
    ASSERT_NE(m.model, nullptr);
    LogCapture log;
    EXPECT_EQ(moe_test::new_context(m.model, 4, 1), nullptr);
    // The refusal must be the only line logged, so nothing else may report before or after it.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.find("init_from_model: a model with an expert slot bank needs the slot runtime"), "");
}

}  // namespace
