// What a device outside the library fills in to take part in the device registry: its buffer
// types, its device and its registry. The buffers of every type live in host memory allocated by
// the library; a type only says how the CPU may reach them.
#pragma once

#include <cstddef>
#include <vector>

#include "tensor/backend.h"

namespace tensor {

struct BufferType {
    const char* name;
    size_t alignment;
    bool (*is_host)(const BufferType* buft) = nullptr;              // null: not a host type
    bool (*is_host_addressable)(const BufferType* buft) = nullptr;  // null: is_host decides
    Device* device = nullptr;
};

struct Device {
    const char* name;
    DeviceType type;
    Registry* reg;
    BufferType* buffer_type;  // the default one
};

struct Registry {
    const char* name;
    std::vector<Device*> devices;
    void* (*get_proc_address)(Registry* reg, const char* name) = nullptr;
};

// Adds the registry's devices after those already registered; a registry added twice counts once.
void backend_register(Registry* reg);

}  // namespace tensor
