/*
 * Builds one registry, one device and two buffer types as static objects, and links them together
 * on the first registration. Callers reach the optional procedures by name through proc_address,
 * which hands out plain function pointers. Parking and unparking accept only buffers of the two
 * types defined here, and a shared atomic flag lets a test make unparking fail.
 */
#include "host_offload_device.h"

#include <sys/mman.h>

#include <atomic>
#include <cstring>

#include "tensor/backend_device.h"

namespace test_models {

namespace {

std::atomic<bool> unpark_fails{false};

bool not_host(const tensor::BufferType*) { return false; }
bool host_addressable(const tensor::BufferType*) { return true; }

tensor::Registry registry{"HostOffload", {}, nullptr};
tensor::BufferType default_type{"HostOffload0", 64, not_host, host_addressable};
tensor::BufferType alloc_only_type{"HostOffload0_Mapped", 64, not_host, host_addressable};
tensor::Device device{"HostOffload0", tensor::DeviceType::GPU, &registry, &default_type};

bool is_own(const tensor::Buffer* buffer) {
    const tensor::BufferType* type = tensor::backend_buffer_get_type(buffer);
    return buffer && (type == &default_type || type == &alloc_only_type);
}

// The index counts devices of this registry: once registered, 0 gives the type and 1 gives null.
tensor::BufferType* alloc_only(size_t index) { return index < registry.devices.size() ? &alloc_only_type : nullptr; }

// Parking hands the pages back to the system; the memory stays mapped and reads as zero.
bool park(tensor::Buffer* buffer) {
    if (!is_own(buffer)) return false;
    // The length is rounded down to whole 4096-byte pages, because madvise rounds it up and would
    // also drop bytes behind the buffer: of 10000 bytes, 8192 are dropped.
    return madvise(tensor::backend_buffer_get_base(buffer), tensor::backend_buffer_get_size(buffer) & ~size_t(4095),
                   MADV_DONTNEED) == 0;
}

bool unpark(tensor::Buffer* buffer) { return is_own(buffer) && !unpark_fails; }

void* proc_address(tensor::Registry*, const char* name) {
    if (std::strcmp(name, "ggml_backend_dev_buffer_type_alloc_only") == 0) return reinterpret_cast<void*>(alloc_only);
    if (std::strcmp(name, "ggml_backend_metal_buffer_park") == 0) return reinterpret_cast<void*>(park);
    if (std::strcmp(name, "ggml_backend_metal_buffer_unpark") == 0) return reinterpret_cast<void*>(unpark);
    return nullptr;
}

}  // namespace

tensor::Device* register_host_offload_device() {
    // The device list doubles as the "already registered" mark, and the links are filled in before
    // the registry is handed over.
    if (registry.devices.empty()) {
        registry.get_proc_address = proc_address;
        registry.devices.push_back(&device);
        default_type.device = &device;
        alloc_only_type.device = &device;
        tensor::backend_register(&registry);
    }
    return &device;
}

tensor::BufferType* host_offload_buffer_type() { return &default_type; }
tensor::BufferType* host_offload_alloc_only_buffer_type() { return &alloc_only_type; }

void host_offload_fail_unpark(bool fail) { unpark_fails = fail; }

}  // namespace test_models
