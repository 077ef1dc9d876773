// The loader's side of expert streaming: routed expert tensors are made from the file or the
// manifest, shrunk from experts to slots, and grouped into shared banks with per-layer decode
// windows. Without a manifest, routed experts load from the file, into an offload device's
// alloc-only memory where it has one. Every refusal is a std::runtime_error with its message.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "loader_tools.h"
#include "model.h"

namespace lm {

class ExpertBank {
public:
    // Plans the bank groups from the manifest and the environment, before any tensor is made.
    ExpertBank(Model& model, TensorLoader& loader);

    // The routed tensor blk.<layer>.<family>.weight of extents ne, or null when optional and absent.
    tensor::Tensor* create(const std::string& family, int layer, std::initializer_list<int64_t> ne, bool optional);

    // Once every tensor is made: aliases each group onto its base, names the windows, logs the
    // bank and gives the bases their memory.
    void finish();

private:
    struct Group {
        size_t family;  // index into the family table
        uint64_t bytes_per_expert;
        std::vector<int> layers;
    };

    tensor::Tensor* from_file(const std::string& name, int layer, std::initializer_list<int64_t> ne);
    tensor::Tensor* synthesize(const std::string& name, int layer, std::initializer_list<int64_t> ne,
                               tensor::Type type);
    tensor::BufferType* own_alloc_type(int layer) const;
    void virtualize(tensor::Tensor* t, int64_t n_expert, int64_t slots, tensor::Type type, uint64_t bytes_per_expert);
    void alias(tensor::Tensor* t, tensor::Tensor* base);
    tensor::Tensor* window(const std::string& name, tensor::Tensor* base, int64_t first, int64_t count,
                           uint64_t bytes_per_slot);
    int32_t window_width(int layer) const;
    void place_bases(const std::vector<tensor::Tensor*>& bases);

    Model& model_;
    TensorLoader& loader_;
    int32_t bank_ = 0;
    int32_t window_ = 0;
    int32_t prefetch_ = 0;
    std::vector<int32_t> windows_;
    bool windows_on_ = false;
    std::vector<Group> groups_;
    std::map<std::string, int64_t> slots_;               // slot count of each group base, by name
    std::map<tensor::Tensor*, tensor::BufferType*> home_;  // where each shrunk tensor's memory comes from
    std::vector<tensor::Tensor*> views_;
};

}  // namespace lm
