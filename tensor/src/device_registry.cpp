// The device registry: the CPU's registry and device, then whatever registries were added.
#include <algorithm>

#include "tensor/backend.h"
#include "tensor/backend_device.h"

namespace tensor {

namespace {

// The CPU offers no optional procedure.
void* cpu_proc_address(Registry*, const char*) { return nullptr; }

// The registry and its device point at each other, so both are statics that live until the program
// ends. The empty check lets only the first call fill the device list; without it each call would
// add the CPU again.
Registry& cpu_registry() {
    static Registry reg{"CPU", {}, cpu_proc_address};
    static Device dev{"CPU", DeviceType::CPU, &reg, backend_cpu_buffer_type()};
    if (reg.devices.empty()) {
        reg.devices.push_back(&dev);
        backend_cpu_buffer_type()->device = &dev;
    }
    return reg;
}

// The list starts with the CPU's registry, so its device holds index 0 and added registries follow
// in the order they came.
std::vector<Registry*>& registries() {
    static std::vector<Registry*> list{&cpu_registry()};
    return list;
}

}  // namespace

// Null and an already listed pointer are ignored. Only the pointer is kept, so reg must outlive
// its use here.
void backend_register(Registry* reg) {
    std::vector<Registry*>& list = registries();
    if (reg && std::find(list.begin(), list.end(), reg) == list.end()) list.push_back(reg);
}

size_t backend_dev_count() {
    size_t n = 0;
    for (const Registry* reg : registries()) n += reg->devices.size();
    return n;
}

// An index runs through the registries in turn. With one CPU device and a second registry of two,
// index 2 becomes 2 - 1 = 1 and picks that registry's last device.
Device* backend_dev_get(size_t index) {
    for (const Registry* reg : registries()) {
        if (index < reg->devices.size()) return reg->devices[index];
        index -= reg->devices.size();
    }
    return nullptr;
}

const char* backend_dev_name(const Device* dev) { return dev ? dev->name : nullptr; }
// A null device also reads as CPU, so test the pointer first where that matters.
DeviceType backend_dev_type(const Device* dev) { return dev ? dev->type : DeviceType::CPU; }
BufferType* backend_dev_buffer_type(const Device* dev) { return dev ? dev->buffer_type : nullptr; }
Registry* backend_dev_backend_reg(const Device* dev) { return dev ? dev->reg : nullptr; }

Device* backend_buft_get_device(const BufferType* buft) {
    if (!buft) return nullptr;
    // The host type learns its device when the CPU's registry is first made.
    if (buft == backend_cpu_buffer_type()) cpu_registry();
    return buft->device;
}

const char* backend_reg_name(const Registry* reg) { return reg ? reg->name : nullptr; }
size_t backend_reg_dev_count(const Registry* reg) { return reg ? reg->devices.size() : 0; }

Device* backend_reg_dev_get(const Registry* reg, size_t index) {
    return reg && index < reg->devices.size() ? reg->devices[index] : nullptr;
}

void* backend_reg_get_proc_address(Registry* reg, const char* name) {
    if (!reg || !name || !reg->get_proc_address) return nullptr;
    return reg->get_proc_address(reg, name);
}

}  // namespace tensor
