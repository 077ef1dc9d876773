/*
 * Parses a GGUF file into a GgufContext and, on request, builds a tensor context with a descriptor
 * for each tensor and, unless no_alloc is set, its data. gguf_init_from_file runs the Loader's
 * steps in file order, and each step starts at the cursor the one before it left. Key/value pairs
 * must come before tensor infos, because they may set the alignment that the offsets are tested
 * against. The first failing step records a reason, which is logged once at the end, and the
 * owning pointers free whatever was built so far.
 */
#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>

#include "gguf_context.h"
#include "tensor/log.h"
#include "tensor/regular_file.h"

namespace tensor {

namespace {

// Integers and floats are copied from the file into variables with no byte swap.
static_assert(std::endian::native == std::endian::little, "GGUF fields are read in place as little-endian");

// These two minima cap the counts a header may claim. A pair needs 8 + 1 + 4 + 1 = 14 bytes; a
// tensor with no extents needs 8 + 1 + 4 + 4 + 8 = 25.
constexpr uint64_t kMinKvBytes = 14;          // key length, a one-byte key, value type, a one-byte value
constexpr uint64_t kMinTensorInfoBytes = 25;  // name length, a one-byte name, n_dims, type id, offset
constexpr uint64_t kTensorDataAlignment = 64;  // where a data-holding context places each tensor
// A vocabulary's metadata runs to megabytes of short strings; the stream's default buffer would read
// it a page per call.
constexpr size_t kReadBuffer = size_t(1) << 20;

using ull = unsigned long long;
using ll = long long;

// This and the next two deleters let unique_ptr release each resource on an early return or an
// exception.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
struct GgufDeleter {
    void operator()(GgufContext* c) const { gguf_free(c); }
};
struct ContextDeleter {
    void operator()(Context* c) const { tensor::free(c); }
};

// a + b, or UINT64_MAX when that overflows: past the end of any file, so bounds checks refuse it.
uint64_t saturating_add(uint64_t a, uint64_t b) {
    uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// Reads one file section by section over a bounded cursor. Each step returns false after recording
// the reason; nothing is allocated from a claimed size before the size is checked against the bytes
// that remain.
class Loader {
public:
    // Only the pointer to the path is kept, so the string must outlive the loader.
    explicit Loader(const char* path) : path_(path), gguf_(new GgufContext()) {}

    bool open();
    bool read_magic();
    bool read_header();
    bool read_kv_pairs();
    bool read_tensor_infos();
    bool check_data_section();
    bool size_data_arena(uint64_t& arena);
    bool make_context(bool no_alloc, Context** out);

    // Ownership passes to the caller; a context not released is freed with the loader.
    GgufContext* release() { return gguf_.release(); }
    const std::string& reason() const { return reason_; }

private:
    bool fail(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Relies on pos_ <= size_, or the unsigned difference would wrap to a huge number. read_bytes
    // advances only within that bound, and the seek in read_tensor_data goes to an offset already
    // checked.
    uint64_t remaining() const { return size_ - pos_; }
    bool read_bytes(void* dst, uint64_t n, const char* what);
    template <typename T>
    bool read(T& value, const char* what) {
        return read_bytes(&value, sizeof value, what);
    }
    bool read_string(std::string& s, const char* what);
    bool check_no_nul(const std::string& s, const char* what);
    bool read_value(GgufKv& kv);
    bool read_elements(GgufKv& kv, uint64_t n);
    bool check_alignment();
    bool read_tensor_name(std::string& name);
    bool read_shape(GgufTensorInfo& info);
    bool read_type_and_size(GgufTensorInfo& info);
    bool read_tensor_data(const GgufTensorInfo& info, Tensor* t);

    const char* path_;
    std::unique_ptr<FILE, FileCloser> file_;
    // The size is taken once when the file is opened; pos_ follows the stream and must be moved
    // with it after a seek.
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
    int64_t n_tensors_ = 0;
    int64_t n_kv_ = 0;
    std::string where_;  // the pair or tensor being read, prefixed to a reason
    std::string reason_;
    std::unique_ptr<GgufContext, GgufDeleter> gguf_;
};

// Always returns false, so a step can record its reason and leave in one statement.
bool Loader::fail(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The arguments are walked twice, first to measure the text and then to write it, and a
    // va_list cannot be reused after the first pass.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    // The extra byte is for the terminator, which lands on the one the string already keeps past
    // its end.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    va_end(args);
    reason_ = where_.empty() ? text : where_ + ": " + text;
    return false;
}

// The bound is tested before the read, and the cursor moves only after a full read.
bool Loader::read_bytes(void* dst, uint64_t n, const char* what) {
    if (n > remaining()) {
        return fail("unexpected end of file reading %s at offset %llu (needs %llu bytes, %llu remain)", what,
                    ull(pos_), ull(n), ull(remaining()));
    }
    // The test for n > 0 keeps an empty value's possibly null pointer away from fread. A short
    // read with no stream error means the file now ends before the size seen at opening.
    if (n > 0 && std::fread(dst, 1, n, file_.get()) != n) {
        const char* cause = std::ferror(file_.get()) ? std::strerror(errno) : "the file shrank while being read";
        return fail("read error at offset %llu: %s", ull(pos_), cause);
    }
    pos_ += n;
    return true;
}

bool Loader::read_string(std::string& s, const char* what) {
    uint64_t n = 0;
    if (!read(n, what)) return false;
    // Must come before the resize: a claimed length of 2^60 is refused here and not allocated.
    if (n > remaining()) return fail("%s has length %llu but only %llu bytes remain", what, ull(n), ull(remaining()));
    s.resize(n);
    return read_bytes(s.data(), n, what);
}

// A key or name with a NUL byte could not be found by its own text, and would stand beside its
// prefix as if the two were different.
bool Loader::check_no_nul(const std::string& s, const char* what) {
    const size_t at = s.find('\0');
    return at == std::string::npos || fail("%s holds a NUL byte at position %zu", what, at);
}

bool Loader::open() {
    std::string reason;
    FILE* f = fopen_regular_file(path_, &reason);
    if (!f) return fail("%s", reason.c_str());
    // Ownership is taken at once, so the failure return below still closes the file.
    file_.reset(f);
    // The buffer can be set only before the first read from the stream.
    std::setvbuf(f, nullptr, _IOFBF, kReadBuffer);
    struct stat st {};
    if (fstat(fileno(f), &st) != 0) return fail("cannot stat: %s", std::strerror(errno));
    size_ = uint64_t(st.st_size);
    return true;
}

bool Loader::read_magic() {
    if (size_ == 0) return fail("the file is empty");
    unsigned char magic[4] = {};
    if (!read_bytes(magic, sizeof magic, "the magic")) return false;
    if (std::memcmp(magic, "GGUF", 4) != 0) {
        return fail("bad magic %02x %02x %02x %02x, expected \"GGUF\"", magic[0], magic[1], magic[2], magic[3]);
    }
    return true;
}

bool Loader::read_header() {
    uint32_t version = 0;
    if (!read(version, "the version")) return false;
    if (version != 2 && version != 3) {
        // Version 3 written big-endian reads as 0x03000000 here and swaps back to 3. The magic
        // cannot reveal this, since its four bytes are the same in either order.
        const uint32_t swapped = __builtin_bswap32(version);
        if (swapped == 2 || swapped == 3) {
            return fail("version 0x%08x is byte-swapped (a big-endian file); only little-endian 2 and 3 are read",
                        version);
        }
        return fail("version %u is not supported; it must be 2 or 3", version);
    }
    gguf_->version = version;
    if (!read(n_tensors_, "the tensor count") || !read(n_kv_, "the key count")) return false;
    // With 250 bytes left at most 250 / 25 = 10 tensors can follow. The sign is tested before the
    // cast, so a negative count is refused and reported as such.
    const uint64_t max_tensors = remaining() / kMinTensorInfoBytes;
    if (n_tensors_ < 0 || uint64_t(n_tensors_) > max_tensors) {
        return fail("number of tensors is %lld but must be in [0, %llu]", ll(n_tensors_), ull(max_tensors));
    }
    const uint64_t max_kv = remaining() / kMinKvBytes;
    if (n_kv_ < 0 || uint64_t(n_kv_) > max_kv) {
        return fail("number of keys is %lld but must be in [0, %llu]", ll(n_kv_), ull(max_kv));
    }
    return true;
}

bool Loader::read_kv_pairs() {
    std::unordered_set<std::string> seen;
    for (int64_t i = 0; i < n_kv_; ++i) {
        // Until the key is known, errors name the pair by its index; after that they name the key.
        where_ = "key/value pair " + std::to_string(i);
        GgufKv kv;
        if (!read_string(kv.key, "the key")) return false;
        if (kv.key.empty()) return fail("the key is empty");
        if (!check_no_nul(kv.key, "the key")) return false;
        // gguf_find_key stops at the first match, so a second value under the same key would be
        // out of its reach.
        if (!seen.insert(kv.key).second) return fail("duplicate key '%s'", gguf_printable(kv.key).c_str());
        where_ = "key '" + gguf_printable(kv.key) + "'";
        if (!read_value(kv)) return false;
        gguf_->kv.push_back(std::move(kv));
    }
    where_.clear();
    // Runs once all pairs are in, because the alignment key may stand anywhere among them.
    return check_alignment();
}

bool Loader::read_value(GgufKv& kv) {
    uint32_t type = 0;
    if (!read(type, "the value type")) return false;
    // The raw number is tested before it becomes a GgufType, so later steps see only known types.
    if (type >= uint32_t(GgufType::COUNT)) return fail("value type %u must be in [0, 12]", type);
    if (GgufType(type) != GgufType::ARRAY) {
        kv.type = GgufType(type);
        // A scalar takes the same path as an array of one; is_array alone tells them apart.
        return read_elements(kv, 1);
    }
    kv.is_array = true;
    uint32_t element_type = 0;
    if (!read(element_type, "the array element type")) return false;
    if (element_type == uint32_t(GgufType::ARRAY)) return fail("nested arrays are not allowed");
    if (element_type >= uint32_t(GgufType::COUNT)) {
        return fail("array element type %u must be in [0, 12] and not 9 (array)", element_type);
    }
    kv.type = GgufType(element_type);
    uint64_t n = 0;
    if (!read(n, "the array length")) return false;
    return read_elements(kv, n);
}

bool Loader::read_elements(GgufKv& kv, uint64_t n) {
    if (kv.type == GgufType::STRING) {
        // Every string costs at least its 8-byte length, which bounds a believable count.
        if (n > remaining() / 8) {
            return fail("%llu strings need at least 8 bytes each but only %llu bytes remain", ull(n),
                        ull(remaining()));
        }
        for (uint64_t j = 0; j < n; ++j) {
            std::string s;
            if (!read_string(s, "a string value")) return false;
            kv.strs.push_back(std::move(s));
        }
        return true;
    }
    // Not zero: strings were handled above, and read_value refuses arrays as elements and unknown
    // types.
    const uint64_t element = gguf_type_size(kv.type);
    // Dividing avoids the overflow that n * element could have. With 100 bytes left, at most 100 /
    // 8 = 12 values of 8 bytes pass, and the product below is then bounded by the file.
    if (n > remaining() / element) {
        return fail("%llu values of %llu bytes need more than the %llu bytes remaining", ull(n), ull(element),
                    ull(remaining()));
    }
    kv.data.resize(n * element);
    return read_bytes(kv.data.data(), n * element, "the value");
}

// Keys are unique, so at most one pair matches; without it the default of 32 stays.
bool Loader::check_alignment() {
    for (const GgufKv& kv : gguf_->kv) {
        if (kv.key != GGUF_KEY_ALIGNMENT) continue;
        if (kv.is_array || kv.type != GgufType::UINT32) {
            return fail("%s has type %s but must be u32", GGUF_KEY_ALIGNMENT,
                        kv.is_array ? "arr" : gguf_type_name(kv.type));
        }
        uint32_t alignment = 0;
        std::memcpy(&alignment, kv.data.data(), sizeof alignment);
        // Zero would break the remainder and division that use the alignment later.
        if (!is_power_of_two(alignment)) {
            return fail("%s is %u but must be a non-zero power of two", GGUF_KEY_ALIGNMENT, alignment);
        }
        gguf_->alignment = alignment;
    }
    return true;
}

bool Loader::read_tensor_infos() {
    std::unordered_set<std::string> seen;
    for (int64_t i = 0; i < n_tensors_; ++i) {
        where_ = "tensor " + std::to_string(i);
        GgufTensorInfo info;
        if (!read_tensor_name(info.name)) return false;
        if (!seen.insert(info.name).second) {
            return fail("duplicate tensor name '%s'", gguf_printable(info.name).c_str());
        }
        where_ = "tensor '" + gguf_printable(info.name) + "'";
        if (!read_shape(info) || !read_type_and_size(info) || !read(info.offset, "the data offset")) return false;
        // The offset is relative to the data section, whose start is not known yet;
        // check_data_section rounds that start to the same alignment.
        if (info.offset % gguf_->alignment != 0) {
            return fail("data offset %llu is not a multiple of the alignment %zu", ull(info.offset),
                        gguf_->alignment);
        }
        gguf_->infos.push_back(std::move(info));
    }
    where_.clear();
    return true;
}

bool Loader::read_tensor_name(std::string& name) {
    uint64_t n = 0;
    if (!read(n, "the name length")) return false;
    // The cap of 63 is far tighter than the bytes remaining, so the length is tested against it
    // here and not read through read_string.
    if (n < 1 || n > GGUF_MAX_NAME) return fail("name length is %llu but must be in [1, %zu]", ull(n), GGUF_MAX_NAME);
    name.resize(n);
    return read_bytes(name.data(), n, "the name") && check_no_nul(name, "the name");
}

bool Loader::read_shape(GgufTensorInfo& info) {
    uint32_t n_dims = 0;
    if (!read(n_dims, "n_dims")) return false;
    if (n_dims > uint32_t(MAX_DIMS)) return fail("n_dims is %u but must be in [0, %d]", n_dims, MAX_DIMS);
    // Extents not in the file keep their default of 1, so n_dims of 0 describes a single value.
    for (uint32_t d = 0; d < n_dims; ++d) {
        if (!read(info.ne[d], "an extent")) return false;
        if (info.ne[d] < 0) return fail("extent ne[%u] is %lld but must be >= 0", d, ll(info.ne[d]));
    }
    // A tensor with no elements needs no product. The test has to come first: for 2^40 x 2^40 x 0
    // x 1 the loop would overflow before it reached the zero.
    if (info.ne[0] == 0 || info.ne[1] == 0 || info.ne[2] == 0 || info.ne[3] == 0) return true;
    int64_t count = 1;
    for (int64_t ne : info.ne) {
        if (__builtin_mul_overflow(count, ne, &count)) {
            return fail("element count %lld x %lld x %lld x %lld does not fit in int64", ll(info.ne[0]),
                        ll(info.ne[1]), ll(info.ne[2]), ll(info.ne[3]));
        }
    }
    return true;
}

bool Loader::read_type_and_size(GgufTensorInfo& info) {
    uint32_t id = 0;
    if (!read(id, "the type id")) return false;
    const Type type = Type(int32_t(id));
    if (!type_is_known(type)) return fail("type id %u is not a known type", id);
    info.type = type;
    const int64_t blck = blck_size(type);
    // Rows are stored in whole blocks, so a partial block has no byte size.
    if (info.ne[0] % blck != 0) {
        return fail("ne[0] is %lld, not a whole number of %s blocks of %lld values", ll(info.ne[0]), type_name(type),
                    ll(blck));
    }
    // Blocks in a row, times bytes per block, times the other extents. For a type with 32 values
    // in 18 bytes, 64 x 10 gives 64 / 32 = 2 blocks, 36 bytes a row and 360 in all.
    uint64_t size = uint64_t(info.ne[0] / blck);
    bool overflow = __builtin_mul_overflow(size, uint64_t(type_size(type)), &size);
    // The || stops the multiplying after the first overflow, so a later product cannot clear the
    // flag.
    for (int d = 1; d < MAX_DIMS; ++d) overflow = overflow || __builtin_mul_overflow(size, uint64_t(info.ne[d]), &size);
    if (overflow) return fail("byte size of %s data does not fit in uint64", type_name(type));
    info.size = size;
    return true;
}

bool Loader::check_data_section() {
    uint64_t data_offset = pos_;
    if (!gguf_->infos.empty()) {
        const uint64_t alignment = gguf_->alignment;
        // Rounds up to the alignment: position 1000 with 32 gives 1031 / 32 = 32, times 32 = 1024.
        // A file without tensors skips this, as it need not be padded to a data section.
        data_offset = saturating_add(pos_, alignment - 1) / alignment * alignment;
    }
    gguf_->data_offset = data_offset;
    for (const GgufTensorInfo& info : gguf_->infos) {
        const uint64_t begin = saturating_add(data_offset, info.offset);
        const uint64_t end = saturating_add(begin, info.size);
        // Also proves that data_offset lies within the file when there are tensors, which
        // size_data_arena needs for its subtraction. An empty tensor must still begin inside the
        // file or at its end.
        if (end > size_) {
            return fail("tensor '%s' data [%llu, %llu) lies beyond the end of the file (size %llu)",
                        gguf_printable(info.name).c_str(), ull(begin), ull(end), ull(size_));
        }
    }
    return true;
}

bool Loader::read_tensor_data(const GgufTensorInfo& info, Tensor* t) {
    if (info.size == 0) return true;
    // Cannot overflow, because check_data_section has already bounded this sum by the file size.
    const uint64_t begin = gguf_->data_offset + info.offset;
    if (fseeko(file_.get(), off_t(begin), SEEK_SET) != 0) {
        return fail("cannot seek to offset %llu: %s", ull(begin), std::strerror(errno));
    }
    // Moves the cursor with the stream, so that the bounds test in read_bytes counts from the
    // tensor's first byte.
    pos_ = begin;
    where_ = "tensor '" + gguf_printable(info.name) + "'";
    return read_bytes(t->data, info.size, "the tensor data");
}

// Each tensor gets a copy of its own, so tensors that share bytes of the file would let a small file
// ask for many times its size; apart, they fit in the data section.
bool Loader::size_data_arena(uint64_t& arena) {
    // arena is added to, so the caller passes it in as 0. Each tensor reserves up to 63 bytes of
    // padding, 163 for a tensor of 100, while total counts the data alone for the comparison with
    // the section.
    uint64_t total = 0;
    for (const GgufTensorInfo& info : gguf_->infos) {
        total = saturating_add(total, info.size);
        arena = saturating_add(arena, saturating_add(info.size, kTensorDataAlignment - 1));
    }
    const uint64_t section = size_ - gguf_->data_offset;
    if (total > section) {
        return fail("tensors hold %llu bytes of data but the data section has only %llu", ull(total), ull(section));
    }
    return true;
}

// With no out pointer only the metadata is wanted and no tensor is made. Otherwise the caller's
// pointer is set after the last tensor succeeds, so a failure never leaves it with a partial
// context.
bool Loader::make_context(bool no_alloc, Context** out) {
    if (!out) return true;
    uint64_t arena = 0;
    if (!no_alloc && !size_data_arena(arena)) return false;
    std::unique_ptr<Context, ContextDeleter> ctx(tensor::init(InitParams{size_t(arena), nullptr, no_alloc}));
    if (!ctx) return fail("cannot allocate %llu bytes for the tensor data", ull(arena));
    for (const GgufTensorInfo& info : gguf_->infos) {
        // All four extents are passed whatever n_dims the file gave, the absent ones being 1.
        Tensor* t = tensor::new_tensor(ctx.get(), info.type, MAX_DIMS, info.ne);
        if (is_poison(t)) {
            return fail("tensor '%s': cannot make its descriptor", gguf_printable(info.name).c_str());
        }
        tensor::set_name(t, info.name);
        if (!no_alloc && !read_tensor_data(info, t)) return false;
    }
    *out = ctx.release();
    return true;
}

}  // namespace

GgufContext* gguf_init_from_file(const char* path, GgufInitParams params) {
    // Cleared before anything can fail, so the caller can test it after any outcome.
    if (params.ctx) *params.ctx = nullptr;
    if (!path) {
        log_error("gguf_init_from_file: no path given");
        return nullptr;
    }
    std::string reason;
    try {
        Loader loader(path);
        // The && chain stops at the first failing step, and the order must stay. make_context
        // comes last because it hands its result to the caller, and nothing after it can fail and
        // leave that context without its GgufContext.
        if (loader.open() && loader.read_magic() && loader.read_header() && loader.read_kv_pairs() &&
            loader.read_tensor_infos() && loader.check_data_section() &&
            loader.make_context(params.no_alloc, params.ctx)) {
            return loader.release();
        }
        // Copied out because the loader that holds it is destroyed at the end of the try block.
        reason = loader.reason();
    } catch (const std::bad_alloc&) {
        // Caught before std::exception, its base class, which would otherwise take it. The loader
        // has already been destroyed here, so its file and contexts are released.
        reason = "out of memory";
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "unexpected failure";
    }
    log_error("gguf_init_from_file: '%s': %s", escape_log_value(path).c_str(), reason.c_str());
    return nullptr;
}

}  // namespace tensor
