// Deterministic weights for fixture models, and a GGUF writer that streams them out.
//
// Every value comes from integer arithmetic and single IEEE operations, so a fixture has the same
// bytes on every machine, compiler and thread count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tensor/gguf.h"
#include "tensor/types.h"

namespace test_models {

// The values of one tensor: value_i = offset + scale * v_i, where v_i is uniform in (-1, 1) and
// drawn from the splitmix64 stream that starts at seed.
struct WeightRecipe {
    uint64_t seed = 0;
    float scale = 1.0f;
    float offset = 0.0f;
};

// The index-th output of the splitmix64 stream that starts at seed. The stream is counter-based, so
// any element is drawn directly and rows do not depend on the order or thread that produces them.
uint64_t splitmix64_at(uint64_t seed, uint64_t index);

// The stream seed of a named tensor, so its values do not depend on which other tensors a file holds.
uint64_t tensor_seed(uint64_t base_seed, std::string_view name);

// v = (2k + 1 - 2^24) / 2^24 for the top 24 bits k of a draw: exact in float, symmetric, never 0 or ±1.
float unit_from_bits(uint64_t bits);

// 1/sqrt(fan_in) rounded to float, the half-width of a matrix's uniform values.
float uniform_bound(int64_t fan_in);

// A recipe uniform in ±1/sqrt(fan_in).
WeightRecipe uniform_recipe(uint64_t seed, int64_t fan_in);

// Values [first, first + n) of the recipe's stream.
void draw_values(const WeightRecipe& recipe, uint64_t first, float* out, int64_t n);

// One tensor of a fixture file: name, storage type, extents (innermost first) and recipe.
struct RandomTensor {
    std::string name;
    tensor::Type type = tensor::Type::F32;
    std::vector<int64_t> ne;
    WeightRecipe recipe;
    // When above 0, each plane (ne[2] index) stacks two tensors of `stacked` rows: the first drawn
    // from recipe and the second from `second`, each with the values it has as a tensor of its own.
    int64_t stacked = 0;
    WeightRecipe second = {};
};

// Rows [begin, end) of t (rows numbered across all planes), converted to its type, into dst.
void draw_tensor_rows(const RandomTensor& t, int64_t begin, int64_t end, uint8_t* dst);

// The bytes of the tensors' data, without the padding between them.
uint64_t tensor_data_bytes(const std::vector<RandomTensor>& tensors);

// Writes the keys already set on gguf, then the tensors in order with their drawn values converted by
// the library's reference converters. Rows are drawn in parallel and streamed out a slice at a time,
// so memory stays small whatever the file's size. A file that cannot be written is removed.
bool write_random_gguf(tensor::GgufContext* gguf, const std::vector<RandomTensor>& tensors, const std::string& path,
                       std::string* error);

}  // namespace test_models
