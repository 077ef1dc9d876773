/*
 * Builds a list of tensor descriptions from the options and writes it in three forms: a complete
 * model file, one without the routed experts, and a folder of expert files with a manifest. The
 * list holds recipes, not values, and each value depends on the seed, the tensor's name and its
 * position, so the expert files repeat the complete file's bytes without reading it. Faults in
 * tensors touch only the complete file, and manifest variants touch only the folder.
 */
#include "moe_model.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "fixture_writer.h"
#include "random_weights.h"
#include "tensor/gguf.h"

namespace test_models {

namespace {

constexpr uint64_t kStrideAlignment = 4096;
constexpr uint64_t kGap = 512;

// The router ffn_gate_inp does not match, so it stays in the stripped file.
bool is_routed(const std::string& name) { return name.find("_exps.") != std::string::npos; }

void write_hyperparameters(tensor::GgufContext* gguf, const MoeModelOptions& o) {
    const auto u32 = [&](const char* name, uint32_t v) {
        tensor::gguf_set_val_u32(gguf, (std::string("qwen35moe.") + name).c_str(), v);
    };
    const auto f32 = [&](const char* name, float v) {
        tensor::gguf_set_val_f32(gguf, (std::string("qwen35moe.") + name).c_str(), v);
    };
    tensor::gguf_set_val_str(gguf, "general.architecture", "qwen35moe");
    u32("context_length", o.n_ctx_train);
    u32("embedding_length", o.n_embd);
    u32("block_count", o.n_layer);
    u32("attention.head_count", o.n_head);
    u32("attention.head_count_kv", o.n_head_kv);
    f32("attention.layer_norm_rms_epsilon", o.rms_eps);
    f32("rope.freq_base", o.rope_base);
    u32("expert_count", o.n_expert);
    u32("expert_used_count", o.n_expert_used);
    u32("expert_feed_forward_length", o.n_ff_exp);
}

// The routed tensors of one layer in the loader's order: down, then gate_up or gate and up.
void routed_tensors(const MoeModelOptions& o, uint32_t il, std::vector<RandomTensor>& out) {
    const std::string blk = "blk." + std::to_string(il) + ".";
    const int64_t n_embd = o.n_embd, n_ff = o.n_ff_exp, n_expert = o.n_expert;
    // With down_type_from_layer at 0 every layer uses down_type; at 1, layer 0 falls back to
    // expert_type.
    const tensor::Type down = il >= o.down_type_from_layer ? o.down_type : o.expert_type;
    const auto seed = [&](const std::string& name) { return tensor_seed(o.seed, name); };
    // This projection maps n_ff back to n_embd, so its row length, and with it the fan-in that
    // sets the value range, is n_ff.
    out.push_back({blk + "ffn_down_exps.weight", down, {n_ff, n_embd, n_expert},
                   uniform_recipe(seed(blk + "ffn_down_exps.weight"), n_ff)});
    // Gate and up are seeded by their separate names even when they are merged, which is what
    // gives both layouts the same values.
    const WeightRecipe gate = uniform_recipe(seed(blk + "ffn_gate_exps.weight"), n_embd);
    const WeightRecipe up = uniform_recipe(seed(blk + "ffn_up_exps.weight"), n_embd);
    if (o.merged_gate_up) {
        // The stacking count n_ff interleaves the two recipes per expert: with n_ff 32, rows 0 to
        // 31 of an expert come from gate and rows 32 to 63 from up.
        out.push_back({blk + "ffn_gate_up_exps.weight", o.expert_type, {n_embd, 2 * n_ff, n_expert}, gate, n_ff, up});
        return;
    }
    out.push_back({blk + "ffn_gate_exps.weight", o.expert_type, {n_embd, n_ff, n_expert}, gate});
    out.push_back({blk + "ffn_up_exps.weight", o.expert_type, {n_embd, n_ff, n_expert}, up});
}

// Every tensor in the order the loader looks them up.
std::vector<RandomTensor> model_tensors(const MoeModelOptions& o, int64_t n_vocab) {
    std::vector<RandomTensor> out;
    // The first extent is both the row length and the fan-in of the recipe.
    const auto matrix = [&](const std::string& name, int64_t n_in, int64_t n_out) {
        out.push_back({name, o.matrix_type, {n_in, n_out}, uniform_recipe(tensor_seed(o.seed, name), n_in)});
    };
    const auto norm = [&](const std::string& name, int64_t n) {
        // Scale 0.125 around offset 1 keeps norm weights between 0.875 and 1.125.
        out.push_back({name, tensor::Type::F32, {n}, {tensor_seed(o.seed, name), 0.125f, 1.0f}});
    };
    // The head size follows from the heads: 64 / 4 = 16 by default, so q is 64 wide and k and v,
    // with two heads, are 32. n_embd should be a multiple of n_head.
    const int64_t n_embd = o.n_embd, hd = n_embd / o.n_head;
    matrix("token_embd.weight", n_embd, n_vocab);
    norm("output_norm.weight", n_embd);
    if (o.untied_output) matrix("output.weight", n_embd, n_vocab);
    for (uint32_t il = 0; il < o.n_layer; ++il) {
        const std::string blk = "blk." + std::to_string(il) + ".";
        norm(blk + "attn_norm.weight", n_embd);
        matrix(blk + "attn_q.weight", n_embd, hd * o.n_head);
        matrix(blk + "attn_k.weight", n_embd, hd * o.n_head_kv);
        matrix(blk + "attn_v.weight", n_embd, hd * o.n_head_kv);
        matrix(blk + "attn_output.weight", hd * o.n_head, n_embd);
        norm(blk + "ffn_norm.weight", n_embd);
        out.push_back({blk + "ffn_gate_inp.weight", tensor::Type::F32, {n_embd, int64_t(o.n_expert)},
                       uniform_recipe(tensor_seed(o.seed, blk + "ffn_gate_inp.weight"), n_embd)});
        routed_tensors(o, il, out);
    }
    return out;
}

bool write_gguf(const MoeModelOptions& o, const std::vector<RandomTensor>& tensors, const std::string& path,
                std::string* error) {
    const GgufPtr gguf(tensor::gguf_init_empty(), tensor::gguf_free);
    if (!gguf) return fail(error, "cannot create a GGUF context");
    write_hyperparameters(gguf.get(), o);
    if (write_fixture_vocab(gguf.get(), o.vocab) <= 0) return fail(error, "the fixture vocabulary could not be written");
    return write_fixture_gguf(gguf.get(), tensors, path, false, error);
}

// Cuts the layer prefix and the ".weight" suffix: the search starts behind "blk.", so
// "blk.12.ffn_down_exps.weight" gives "ffn_down_exps" whatever the number of digits. The name must
// have both parts.
std::string family_of(const std::string& name) {
    const size_t dot = name.find('.', 4);
    return name.substr(dot + 1, name.size() - dot - 1 - std::string(".weight").size());
}

// One routed tensor's place in its expert file.
struct Slice {
    // Borrowed from the vector given to layer_slices, which must outlive the slices and must not
    // be resized meanwhile.
    const RandomTensor* tensor;
    std::string file;
    // Counted from the start of an expert's block, not from the start of the file.
    uint64_t offset = 0;
    // The size of one expert's matrix, without gap or padding.
    uint64_t bytes = 0;
    // The distance between the blocks of two neighbouring experts in the file.
    uint64_t stride = 0;
};

// One expert's matrix: the first two extents, leaving out the third, which counts experts.
uint64_t plane_bytes(const RandomTensor& t) { return tensor::row_size(t.type, t.ne[0]) * uint64_t(t.ne[1]); }

// The slices of one layer: expert-major blocks of every family's slice back to back, the stride
// rounded up to 4096, in one file or one per family.
std::vector<Slice> layer_slices(const MoeModelOptions& o, uint32_t il, const std::vector<RandomTensor>& routed) {
    const bool split = o.manifest == ManifestVariant::SplitFamilies;
    const uint64_t gap = o.manifest == ManifestVariant::Gaps ? kGap : 0;
    std::vector<Slice> slices;
    uint64_t offset = 0;
    // With default sizes each slice takes 2176 bytes, so the offsets are 0, 2176 and 4352. With
    // gaps they are 0, 2688 and 5376.
    for (const RandomTensor& t : routed) {
        const std::string file = "blk." + std::to_string(il) + (split ? "." + family_of(t.name) : "") + ".experts";
        if (split) offset = 0;
        slices.push_back({&t, file, offset, plane_bytes(t), 0});
        offset += plane_bytes(t) + gap;
    }
    // A second pass, because slices sharing a file share one stride, which is known only once all
    // of them are placed. By default 6528 used bytes round up to 8192; in split files each slice
    // rounds up by itself to 4096.
    for (Slice& s : slices) {
        const uint64_t used = split ? s.bytes + gap : offset;
        s.stride = (used + kStrideAlignment - 1) / kStrideAlignment * kStrideAlignment;
    }
    return slices;
}

// Writes each file's expert blocks, every slice with the bytes of its tensor's plane.
bool write_expert_files(const std::vector<Slice>& slices, uint32_t n_expert, const std::filesystem::path& dir,
                        std::string* error) {
    std::vector<std::string> files;
    for (const Slice& s : slices) {
        // Comparing with the last name alone is enough, because slices of the same file are
        // adjacent.
        if (files.empty() || files.back() != s.file) files.push_back(s.file);
    }
    for (const std::string& file : files) {
        std::ofstream out(dir / file, std::ios::binary | std::ios::trunc);
        std::vector<uint8_t> block;
        for (uint32_t e = 0; e < n_expert; ++e) {
            for (const Slice& s : slices) {
                if (s.file != file) continue;
                block.assign(s.stride, 0);
                const int64_t rows = s.tensor->ne[1];
                // Expert e owns rows e * rows up to (e + 1) * rows of the whole tensor: with 32
                // rows, expert 3 gets 96 to 127. Drawing by these global row numbers makes the
                // slice equal to that part of the model file.
                draw_tensor_rows(*s.tensor, int64_t(e) * rows, int64_t(e + 1) * rows, block.data());
                // Seeking past the end leaves gaps and padding unwritten, and they read as zero.
                // Nothing follows the last slice, so the file ends there: by default at 7 * 8192 +
                // 6528 = 63872 bytes, not at a full stride.
                out.seekp(std::streamoff(uint64_t(e) * s.stride + s.offset));
                out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(s.bytes));
            }
        }
        // The stream's failed state sticks, so one test covers the open and the seeks and writes
        // after it.
        if (!out) return fail(error, "cannot write '" + (dir / file).string() + "'");
    }
    return true;
}

std::string manifest_entry(const MoeModelOptions& o, uint32_t il, const Slice& s) {
    const char* type = o.manifest == ManifestVariant::BadType ? "q9_x" : tensor::type_name(s.tensor->type);
    char text[1024];
    std::snprintf(text, sizeof text,
                  "    {\"tensor_family\": \"%s\", \"layer\": %u, \"tensor_name\": \"%s\", \"repacked_file\": \"%s\", "
                  "\"quant_type\": \"%s\", \"repacked_offset\": %llu, \"exact_byte_length\": %llu, "
                  "\"bytes_per_expert\": %llu, \"expert_stride\": %llu, \"expert_count\": %u}",
                  family_of(s.tensor->name).c_str(), il, s.tensor->name.c_str(), s.file.c_str(), type,
                  (unsigned long long)s.offset, (unsigned long long)(s.bytes * o.n_expert),
                  (unsigned long long)s.bytes, (unsigned long long)s.stride, o.n_expert);
    return text;
}

bool write_manifest(const MoeModelOptions& o, const std::vector<std::string>& entries, const std::filesystem::path& dir,
                    std::string* error) {
    const char* kind = o.manifest == ManifestVariant::BadKind ? "other_gguf" : "zelk_moe_gguf";
    const char* layout = o.manifest == ManifestVariant::BadLayout ? "layer_major" : "expert_major";
    const uint32_t used = o.manifest_expert_used ? o.manifest_expert_used : o.n_expert_used;
    std::ofstream out(dir / "manifest.json", std::ios::trunc);
    out << "{\n  \"schema_version\": 1,\n  \"experts_kind\": \"" << kind << "\",\n  \"layout\": \"" << layout
        << "\",\n  \"model\": {\"expert_count\": " << o.n_expert << ", \"expert_used_count\": " << used
        << "},\n  \"entries\": [\n";
    // JSON allows no comma after the last entry.
    for (size_t i = 0; i < entries.size(); ++i) out << entries[i] << (i + 1 < entries.size() ? ",\n" : "\n");
    out << "  ]\n}\n";
    return bool(out) || fail(error, "cannot write '" + (dir / "manifest.json").string() + "'");
}

// The manifest and expert files of the routed tensors, with the variant's change.
bool write_experts(const MoeModelOptions& o, const std::vector<RandomTensor>& tensors, const std::filesystem::path& dir,
                   std::string* error) {
    std::error_code ec;
    // Clearing the folder removes expert files of an earlier run with other options. It is also
    // needed for the next check, since create_directories returns false for a folder that already
    // exists.
    std::filesystem::remove_all(dir, ec);
    if (!std::filesystem::create_directories(dir, ec)) return fail(error, "cannot create '" + dir.string() + "'");
    std::vector<std::string> entries;
    std::string last_file;
    for (uint32_t il = 0; il < o.n_layer; ++il) {
        std::vector<RandomTensor> routed;
        const std::string blk = "blk." + std::to_string(il) + ".";
        for (const RandomTensor& t : tensors) {
            // The dot that closes blk keeps layer 1 from picking up the tensors of layer 10.
            if (is_routed(t.name) && t.name.rfind(blk, 0) == 0) routed.push_back(t);
        }
        // Files hold gate (or gate_up), up, then down, though the loader meets down first.
        std::rotate(routed.begin(), routed.begin() + 1, routed.end());
        // The slices point into routed, so it must not change from here to the end of the
        // iteration.
        std::vector<Slice> slices = layer_slices(o, il, routed);
        if (!write_expert_files(slices, o.n_expert, dir, error)) return false;
        // Applied after the files are written, so only the manifest changes. The first slice in
        // file order then has a stride one byte below its own length, 2175 for 2176 bytes, and
        // expert 1 starts on the last byte of expert 0.
        if (il == 0 && o.manifest == ManifestVariant::Overlap) slices[0].stride = slices[0].offset + slices[0].bytes - 1;
        for (const Slice& s : slices) entries.push_back(manifest_entry(o, il, s));
        if (il == 0 && o.manifest == ManifestVariant::Duplicate) entries.push_back(entries.front());
        last_file = slices.back().file;
    }
    if (o.manifest == ManifestVariant::ShortFile) {
        // The manifest keeps the full lengths, so the last expert's final slice runs one byte past
        // the end of the file.
        std::filesystem::resize_file(dir / last_file, std::filesystem::file_size(dir / last_file) - 1, ec);
        if (ec) return fail(error, "cannot shorten '" + (dir / last_file).string() + "'");
    }
    return write_manifest(o, entries, dir, error);
}

}  // namespace

// Three matrices of 512 * 1024 weights for 64 experts in 10 layers make 1006632960 weights, about
// 1.07 billion bytes at Q8_0's 34 bytes per 32 values.
MoeModelOptions full_size_moe_model() {
    MoeModelOptions o;
    o.n_embd = 1024;
    o.n_layer = 10;
    o.n_head = 8;
    o.n_head_kv = 2;
    o.n_expert = 64;
    o.n_expert_used = 8;
    o.n_ff_exp = 512;
    return o;
}

// Counts tensor data only; metadata, alignment padding, gaps and the manifest come on top.
uint64_t moe_fixture_bytes(const MoeModelOptions& options) {
    const std::vector<RandomTensor> all = model_tensors(options, fixture_vocab_size(options.vocab));
    // moe.gguf holds them all, and the stripped file and the expert files split them between them.
    return 2 * tensor_data_bytes(all);
}

bool write_moe_fixture(const MoeModelOptions& options, const std::string& dir, std::string* error) {
    const std::filesystem::path folder(dir);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(error, "cannot create '" + dir + "': " + ec.message());
    const std::vector<RandomTensor> all = model_tensors(options, fixture_vocab_size(options.vocab));
    // Faults go into this copy. The stripped file and the experts are built from the unchanged
    // list and stay valid.
    std::vector<RandomTensor> tensors = all;
    if (!apply_tensor_faults(options.missing_tensor, options.wrong_shape_tensor, tensors, error)) return false;
    std::vector<RandomTensor> stripped;
    for (const RandomTensor& t : all) {
        if (!is_routed(t.name)) stripped.push_back(t);
    }
    // Stops at the first failure and leaves the outputs already finished in place.
    return write_gguf(options, tensors, (folder / "moe.gguf").string(), error) &&
           write_gguf(options, stripped, (folder / "moe-stripped.gguf").string(), error) &&
           write_experts(options, all, folder / "moe-experts", error);
}

}  // namespace test_models
