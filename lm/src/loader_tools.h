// What model loading shares between architectures: typed key reads, range checks, and the tensor
// loader that looks tensors up in the loader's order and brings their data in.
#pragma once

#include <initializer_list>
#include <set>
#include <string>

#include "model.h"
#include "tensor/gguf.h"

namespace lm {

// Typed reads of metadata keys: an absent key keeps `out` (or fails when required); a key of
// another stored type always fails, naming the key.
class KeyReader {
public:
    KeyReader(const tensor::GgufContext* gguf, std::string prefix) : gguf_(gguf), prefix_(std::move(prefix)) {}

    bool u32(const std::string& name, uint32_t& out, bool required, std::string& error) const;
    bool f32(const std::string& name, float& out, bool required, std::string& error) const;
    bool str(const std::string& name, std::string& out, bool required, std::string& error) const;

private:
    template <typename F>
    bool read(const std::string& name, tensor::GgufType type, bool required, std::string& error, F&& take) const;

    const tensor::GgufContext* gguf_;
    std::string prefix_;
};

// A number a model sets and the range it must lie in; the defaults of absent keys lie inside.
struct Setting {
    const char* name;  // after the architecture's prefix
    double value;
    double min;
    double max;
};

// NaN is outside every range.
bool settings_in_range(std::initializer_list<Setting> settings, const std::string& prefix, std::string& error);

std::string shape_text(const int64_t* ne, int n);

enum class Kind { MATRIX, VECTOR, FACTORS };

// Looks up tensors in the loader's fixed order, logs each lookup, checks it, and binds it (points it
// into the mapping, or reads its data) before the next line.
class TensorLoader {
public:
    TensorLoader(Model& model, const tensor::GgufContext* gguf, int fd) : model_(model), gguf_(gguf), fd_(fd) {}

    // find, then the data brought in.
    bool get(const std::string& name, Kind kind, std::initializer_list<int64_t> shape, bool required,
             tensor::Tensor*& out, std::string& error);
    // Logs the lookup and gives the file's descriptor, checked, without data; null when absent.
    bool find(const std::string& name, Kind kind, std::initializer_list<int64_t> shape, bool required,
              tensor::Tensor*& out, std::string& error);
    // The file's bytes of t, in place (in the mapping, or read into the model's buffer).
    bool bring_in(tensor::Tensor* t, std::string& error);
    // The file's bytes of t, copied into fresh memory of its own in buft.
    bool bring_in_own(tensor::Tensor* t, tensor::BufferType* buft, std::string& error);
    // A tensor made without a counterpart in the file.
    void count_synthesized() { ++n_created_, ++n_synthesized_; }

    // Tensors of the file that were never created.
    size_t unused_count() const;
    // Whether the file is mapped and every tensor the model takes from it points into the mapping.
    bool all_mapped() const;

private:
    Model& model_;
    const tensor::GgufContext* gguf_;
    int fd_;
    int64_t n_created_ = 0;
    int64_t n_synthesized_ = 0;
    int64_t n_mapped_ = 0;
    std::set<std::string> requested_;
};

}  // namespace lm
