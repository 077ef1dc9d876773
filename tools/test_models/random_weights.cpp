/*
 * Fills GGUF files with reproducible pseudo-random weights, computed from a seed and a position
 * instead of a running generator. Any range of rows can therefore be drawn alone, on any thread,
 * with the same result. Writing goes in steps that must keep their order: descriptors fix the
 * offsets, the library writes the metadata, then the data is appended behind it. Large tensors are
 * drawn in slices by several threads while another thread writes the previous slice, so memory use
 * does not grow with the whole tensor.
 */
#include "random_weights.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <thread>

#include "fixture_writer.h"
#include "tensor/tensor.h"

namespace test_models {

namespace {

constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ull;

// The output function of SplitMix64: it spreads neighbouring states over all 64 bits.
inline uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline float unit(uint64_t bits) {
    // Keeps the top 24 bits as k. The odd number 2k + 1 - 2^24 fits a float exactly, so nothing is
    // rounded: k = 0 gives -(1 - 2^-24) and k = 2^23 gives 2^-24. The result is never 0, 1 or -1.
    const int32_t k = int32_t(bits >> 40);
    return float(2 * k + 1 - (int32_t(1) << 24)) * 0x1p-24f;
}

}  // namespace

// Jumps straight to one output of the sequence, because the state after index + 1 steps is a plain
// multiple of the increment. Unsigned wrap-around is part of the method.
uint64_t splitmix64_at(uint64_t seed, uint64_t index) { return mix(seed + (index + 1) * kGamma); }

uint64_t tensor_seed(uint64_t base_seed, std::string_view name) {
    uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
    for (const char c : name) {
        // The cast makes the hash the same where char is signed and where it is not.
        hash ^= uint8_t(c);
        hash *= 0x100000001B3ull;
    }
    return splitmix64_at(base_seed ^ hash, 0);
}

float unit_from_bits(uint64_t bits) { return unit(bits); }

// sqrt and division are correctly rounded IEEE operations, so the bound is the same everywhere.
float uniform_bound(int64_t fan_in) { return float(1.0 / std::sqrt(double(fan_in))); }

// Values lie within 1 / sqrt(fan_in) around zero: a fan-in of 64 gives 0.125.
WeightRecipe uniform_recipe(uint64_t seed, int64_t fan_in) { return {seed, uniform_bound(fan_in), 0.0f}; }

void draw_values(const WeightRecipe& recipe, uint64_t first, float* out, int64_t n) {
    // The same state splitmix64_at uses for index first, so a tensor drawn in pieces equals one
    // drawn in a single call.
    uint64_t state = recipe.seed + (first + 1) * kGamma;
    for (int64_t i = 0; i < n; ++i, state += kGamma) {
        // Two statements, so no compiler fuses them into one differently rounded multiply-add.
        const float scaled = unit(mix(state)) * recipe.scale;
        out[i] = scaled + recipe.offset;
    }
}

namespace {

constexpr size_t kSliceBytes = size_t(32) << 20;
// Slices below this are written on the calling thread: a thread per small tensor costs more than it saves.
constexpr size_t kOverlapBytes = size_t(1) << 20;
// Below this many values per thread, starting a thread costs more than it saves.
constexpr int64_t kValuesPerThread = int64_t(1) << 16;

// A tensor without extents counts as one row of one value.
int64_t row_length(const RandomTensor& t) { return t.ne.empty() ? 1 : t.ne[0]; }

int64_t row_count(const RandomTensor& t) {
    int64_t rows = 1;
    for (size_t d = 1; d < t.ne.size(); ++d) rows *= t.ne[d];
    return rows;
}

// Rows [begin, end) of t, converted to its type, into dst.
void draw_rows(const RandomTensor& t, int64_t begin, int64_t end, uint8_t* dst) {
    const int64_t n = row_length(t);
    const size_t row_bytes = tensor::row_size(t.type, n);
    const tensor::FromFloatFn convert = tensor::get_type_traits(t.type)->from_float_ref;
    std::vector<float> row(static_cast<size_t>(n));
    for (int64_t r = begin; r < end; ++r) {
        if (t.stacked > 0) {
            // Maps a row of the merged tensor to the row it would have in its separate one. With
            // stacked 32, row 100 lies in plane 1 at j = 36, so it is row 1 * 32 + 4 = 36 of the
            // second recipe.
            const int64_t plane = r / (2 * t.stacked), j = r % (2 * t.stacked);
            const int64_t own = plane * t.stacked + j % t.stacked;
            draw_values(j < t.stacked ? t.recipe : t.second, uint64_t(own) * uint64_t(n), row.data(), n);
        } else {
            draw_values(t.recipe, uint64_t(r) * uint64_t(n), row.data(), n);
        }
        convert(row.data(), dst + size_t(r - begin) * row_bytes, n);
    }
}

// The same, in contiguous row ranges over threads.
void draw_rows_parallel(const RandomTensor& t, int64_t begin, int64_t end, uint8_t* dst) {
    const int64_t rows = end - begin;
    // hardware_concurrency may return 0 when the count is unknown.
    const int64_t hardware = std::max<int64_t>(1, std::thread::hardware_concurrency());
    // For example 1024 rows of 128 values are 131072 values, enough for two threads. The row count
    // is a limit too, since a row is never split.
    const int64_t n_threads = std::min({rows, hardware, std::max<int64_t>(1, rows * row_length(t) / kValuesPerThread)});
    if (n_threads <= 1) return draw_rows(t, begin, end, dst);
    // Rounded up, so no rows are left over: 10 rows on 4 threads give 3, 3, 3 and 1. The ranges
    // write to separate parts of dst and need no lock.
    const int64_t per_thread = (rows + n_threads - 1) / n_threads;
    const size_t row_bytes = tensor::row_size(t.type, row_length(t));
    // A jthread joins when destroyed, so dst is complete on return and the captured reference to t
    // stays valid.
    std::vector<std::jthread> workers;
    for (int64_t first = begin; first < end; first += per_thread) {
        const int64_t last = std::min(end, first + per_thread);
        workers.emplace_back([&t, first, last, out = dst + size_t(first - begin) * row_bytes] {
            draw_rows(t, first, last, out);
        });
    }
}

}  // namespace

uint64_t tensor_data_bytes(const std::vector<RandomTensor>& tensors) {
    uint64_t bytes = 0;
    for (const RandomTensor& t : tensors) bytes += tensor::row_size(t.type, row_length(t)) * uint64_t(row_count(t));
    return bytes;
}

void draw_tensor_rows(const RandomTensor& t, int64_t begin, int64_t end, uint8_t* dst) {
    draw_rows_parallel(t, begin, end, dst);
}

namespace {

// Checks each tensor and adds its descriptor, which fixes the data offsets of the file.
bool add_descriptors(tensor::GgufContext* gguf, const std::vector<RandomTensor>& tensors, std::string* error) {
    // The context holds descriptors without data, with room for one more than needed.
    const tensor::InitParams params{(tensors.size() + 1) * tensor::tensor_overhead(), nullptr, true};
    const std::unique_ptr<tensor::Context, void (*)(tensor::Context*)> ctx(tensor::init(params), tensor::free);
    if (!ctx) return fail(error, "cannot create a tensor context");
    for (const RandomTensor& t : tensors) {
        const tensor::TypeTraits* traits = tensor::get_type_traits(t.type);
        if (!traits || !traits->from_float_ref) {
            return fail(error, "tensor '" + t.name + "': type " + tensor::type_name(t.type) + " has no converter");
        }
        tensor::Tensor* desc = tensor::new_tensor(ctx.get(), t.type, int(t.ne.size()), t.ne.data());
        tensor::set_name(desc, t.name);
        // write_data looks offsets up by position in the list, so tensors are added in list order,
        // to a context that holds none yet.
        if (!tensor::gguf_add_tensor(gguf, desc)) return fail(error, "tensor '" + t.name + "' cannot be added");
    }
    return true;
}

// Keeps the first error and turns later writes into no-ops, so callers can check once at the end.
class FileWriter {
public:
    // Mode "r+b" needs an existing file and does not truncate it: the metadata must be written
    // first, and writing continues at its end.
    explicit FileWriter(const std::string& path) : file_(std::fopen(path.c_str(), "r+b")) {
        if (!file_ || std::fseek(file_, 0, SEEK_END) != 0) error_ = errno ? errno : EIO;
        if (ok()) position_ = uint64_t(std::ftell(file_));
    }
    ~FileWriter() {
        if (file_) std::fclose(file_);
    }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool ok() const { return file_ && error_ == 0; }
    uint64_t position() const { return position_; }
    const char* error() const { return std::strerror(error_); }

    void write(const void* data, size_t n) {
        if (ok() && std::fwrite(data, 1, n, file_) != n) error_ = errno ? errno : EIO;
        // Advances even after a failure; otherwise the loop in zeros_to would never end.
        position_ += n;
    }

    void zeros_to(uint64_t target) {
        static constexpr uint8_t kZeros[4096] = {};
        while (position_ < target) write(kZeros, size_t(std::min<uint64_t>(target - position_, sizeof kZeros)));
    }

    bool close() {
        // Closing flushes buffered data, so its failure counts as a write error. Clearing the
        // pointer keeps the destructor from closing again.
        if (file_ && std::fclose(file_) != 0 && error_ == 0) error_ = errno ? errno : EIO;
        file_ = nullptr;
        return error_ == 0;
    }

private:
    FILE* file_;
    int error_ = 0;
    uint64_t position_ = 0;
};

// Writes each slice on a second thread while the caller draws the next: two buffers take turns.
class SlicePipeline {
public:
    explicit SlicePipeline(FileWriter& out) : out_(out) {}

    // The buffer not being written, holding at least n bytes.
    uint8_t* buffer(size_t n) {
        // This buffer can grow because any running write uses the other one. Fetch it anew after
        // every submit, which may change the turn.
        std::vector<uint8_t>& b = buffers_[turn_];
        if (b.size() < n) b.resize(n);
        return b.data();
    }

    // Writes the first n bytes of the buffer at file offset `at`, zero-filling the gap before it.
    void submit(uint64_t at, size_t n) {
        // One write runs at a time, which keeps the file in order and the writer's fields used by
        // one thread.
        wait();
        if (!out_.ok()) return;
        const uint8_t* data = buffers_[turn_].data();
        // A small slice is finished on return, so its buffer is free again and the turn stays.
        if (n < kOverlapBytes) {
            out_.zeros_to(at);
            out_.write(data, n);
            return;
        }
        pending_ = std::async(std::launch::async, [this, at, data, n] {
            out_.zeros_to(at);
            out_.write(data, n);
        });
        turn_ ^= 1;
    }

    void wait() {
        // get also rethrows an exception from the writing thread.
        if (pending_.valid()) pending_.get();
    }

private:
    FileWriter& out_;
    std::vector<uint8_t> buffers_[2];
    int turn_ = 0;
    std::future<void> pending_;  // last, so that destruction waits for the write before freeing buffers
};

uint64_t round_up(uint64_t n, uint64_t alignment) { return (n + alignment - 1) / alignment * alignment; }

void write_tensor(const RandomTensor& t, uint64_t at, SlicePipeline& pipe) {
    const int64_t rows = row_count(t);
    const size_t row_bytes = tensor::row_size(t.type, row_length(t));
    if (rows == 0 || row_bytes == 0) return;
    // At least one row goes into a slice, even if that row is larger than 32 MiB. Rows of 1088
    // bytes give 30840 per slice.
    const int64_t slice_rows = std::clamp<int64_t>(int64_t(kSliceBytes / row_bytes), 1, rows);
    for (int64_t first = 0; first < rows; first += slice_rows) {
        const size_t bytes = size_t(std::min(rows - first, slice_rows)) * row_bytes;
        draw_rows_parallel(t, first, first + int64_t(bytes / row_bytes), pipe.buffer(bytes));
        pipe.submit(at + uint64_t(first) * row_bytes, bytes);
    }
}

// Appends the data section to the metadata already in the file, each tensor at its offset.
bool write_data(const tensor::GgufContext* gguf, const std::vector<RandomTensor>& tensors, const std::string& path,
                std::string* error) {
    FileWriter out(path);
    const uint64_t alignment = tensor::gguf_get_alignment(gguf);
    const uint64_t data_start = round_up(out.position(), alignment);
    if (out.ok()) {
        SlicePipeline pipe(out);
        for (size_t i = 0; i < tensors.size(); ++i) {
            write_tensor(tensors[i], data_start + tensor::gguf_get_tensor_offset(gguf, int64_t(i)), pipe);
        }
        // The last write must end before the position is read and the file is closed.
        pipe.wait();
    }
    // Pads the end of the last tensor to the alignment as well.
    if (!tensors.empty()) out.zeros_to(round_up(out.position(), alignment));
    if (!out.close()) return fail(error, "cannot write '" + path + "': " + out.error());
    return true;
}

}  // namespace

bool write_random_gguf(tensor::GgufContext* gguf, const std::vector<RandomTensor>& tensors, const std::string& path,
                       std::string* error) {
    bool written = false;
    // Catches failed allocations and thread starts too, so the caller sees one kind of failure.
    try {
        written = add_descriptors(gguf, tensors, error) &&
                  (tensor::gguf_write_to_file(gguf, path.c_str(), true) ||
                   fail(error, "cannot write the metadata of '" + path + "'")) &&
                  write_data(gguf, tensors, path, error);
    } catch (const std::exception& e) {
        fail(error, "cannot write '" + path + "': " + e.what());
    }
    // Runs after the writer has closed the file and removes whatever is at the path, so a failure
    // leaves no partial file.
    if (!written) std::remove(path.c_str());
    return written;
}

}  // namespace test_models
