// A stand-in offload device for tests: a registry and device of its own whose buffers lie in host
// memory but are not host buffers, like a GPU's memory shared with the CPU. It offers the optional
// procedures expert streaming looks up by name: the alloc-only buffer type, and parking and
// unparking of its buffers. Only tests register it; no real run ever sees it.
#pragma once

#include "tensor/backend.h"

namespace test_models {

// Registers the device once per process and returns it.
tensor::Device* register_host_offload_device();

// The device's default and alloc-only buffer types.
tensor::BufferType* host_offload_buffer_type();
tensor::BufferType* host_offload_alloc_only_buffer_type();

// Makes unparking fail from now on (true) or work again (false).
void host_offload_fail_unpark(bool fail);

}  // namespace test_models
