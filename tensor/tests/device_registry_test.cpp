// Buffer types, devices and registries: what the CPU answers, and what a registered offload device
// adds.
#include <gtest/gtest.h>

#include <string>

#include "log_capture.h"
#include "tensor/backend.h"
#include "test_models/host_offload_device.h"

namespace {

using namespace tensor;

using BoolFn = bool (*)(Buffer*);
using AllocOnlyFn = BufferType* (*)(size_t);

TEST(DeviceRegistryTest, BufferTypesAnswerTheHostQueries) {
    // The registration comes first because the rows below expect the offload buffer types to name
    // their device.
    test_models::register_host_offload_device();
    struct Row {
        BufferType* type;
        bool host;
        bool addressable;
        const char* device;
    };
    // Host and host addressable are separate answers. The offload types say no to the first and
    // yes to the second: the CPU can reach their bytes through a pointer, yet they do not count as
    // host memory.
    const Row rows[] = {
        {backend_cpu_buffer_type(), true, true, "CPU"},
        {test_models::host_offload_buffer_type(), false, true, "HostOffload0"},
        {test_models::host_offload_alloc_only_buffer_type(), false, true, "HostOffload0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(backend_buft_name(row.type));
        EXPECT_EQ(backend_buft_is_host(row.type), row.host);
        EXPECT_EQ(backend_buft_is_host_addressable(row.type), row.addressable);
        EXPECT_STREQ(backend_dev_name(backend_buft_get_device(row.type)), row.device);
        Buffer* buffer = backend_buft_alloc_buffer(row.type, 4096);
        ASSERT_NE(buffer, nullptr);
        // A buffer must give the same answers as the type it was allocated from.
        EXPECT_EQ(backend_buffer_get_type(buffer), row.type);
        EXPECT_EQ(backend_buffer_is_host(buffer), row.host);
        EXPECT_EQ(backend_buffer_is_host_addressable(buffer), row.addressable);
        backend_buffer_free(buffer);
    }
    // The capture starts after the table loop, so it sees just the two null queries. Each has to
    // return false and log one line.
    test::LogCapture log;
    EXPECT_FALSE(backend_buft_is_host_addressable(nullptr));
    EXPECT_FALSE(backend_buffer_is_host_addressable(nullptr));
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(DeviceRegistryTest, RegistriesOfferTheirProceduresByName) {
    Device* offload = test_models::register_host_offload_device();
    // Registering again must not add a second device: the count stays 2, with the CPU at index 0
    // and the offload device at index 1.
    test_models::register_host_offload_device();
    ASSERT_EQ(backend_dev_count(), 2u);
    Device* cpu = backend_dev_get(0);
    EXPECT_EQ(backend_dev_type(cpu), DeviceType::CPU);
    EXPECT_EQ(backend_dev_get(1), offload);
    // An index equal to the count yields null, here and in the registry query below.
    EXPECT_EQ(backend_dev_get(2), nullptr);
    EXPECT_EQ(backend_dev_type(offload), DeviceType::GPU);

    Registry* cpu_reg = backend_dev_backend_reg(cpu);
    Registry* reg = backend_dev_backend_reg(offload);
    EXPECT_EQ(backend_reg_dev_count(reg), 1u);
    EXPECT_EQ(backend_reg_dev_get(reg, 0), offload);
    EXPECT_EQ(backend_reg_dev_get(reg, 1), nullptr);
    for (const char* name : {"ggml_backend_dev_buffer_type_alloc_only", "ggml_backend_metal_buffer_park",
                             "ggml_backend_metal_buffer_unpark"}) {
        SCOPED_TRACE(name);
        // The CPU registry returns null for these names, so a caller can detect the feature by
        // looking up the name.
        EXPECT_EQ(backend_reg_get_proc_address(cpu_reg, name), nullptr);
        EXPECT_NE(backend_reg_get_proc_address(reg, name), nullptr);
    }
    // The offload registry also answers null for a name it does not offer.
    EXPECT_EQ(backend_reg_get_proc_address(reg, "ggml_backend_get_features"), nullptr);

    // The lookup returns an untyped address, so the caller has to cast it to the right signature.
    // The argument of this procedure is a device index: 0 gives the buffer type, and 1, equal to
    // the device count, gives null.
    auto alloc_only = reinterpret_cast<AllocOnlyFn>(
        backend_reg_get_proc_address(reg, "ggml_backend_dev_buffer_type_alloc_only"));
    EXPECT_EQ(alloc_only(0), test_models::host_offload_alloc_only_buffer_type());
    EXPECT_EQ(alloc_only(backend_reg_dev_count(reg)), nullptr);
}

TEST(DeviceRegistryTest, ParkingDropsTheDevicesPagesAndUnparkingMayBeMadeToFail) {
    Registry* reg = backend_dev_backend_reg(test_models::register_host_offload_device());
    auto park = reinterpret_cast<BoolFn>(backend_reg_get_proc_address(reg, "ggml_backend_metal_buffer_park"));
    auto unpark = reinterpret_cast<BoolFn>(backend_reg_get_proc_address(reg, "ggml_backend_metal_buffer_unpark"));
    Buffer* own = backend_buft_alloc_buffer(test_models::host_offload_alloc_only_buffer_type(), 8192);
    Buffer* cpu = backend_buft_alloc_buffer(backend_cpu_buffer_type(), 8192);
    auto* bytes = static_cast<uint8_t*>(backend_buffer_get_base(own));
    // Byte 5000 lies past the first 4096 of the 8192 bytes, so the check does not look just at the
    // start of the buffer.
    bytes[5000] = 7;
    EXPECT_TRUE(park(own));
    // Parking discards the contents but leaves the address readable: the same pointer now reads 0.
    // Whatever is needed later must be written again after unparking.
    EXPECT_EQ(bytes[5000], 0);
    EXPECT_TRUE(unpark(own));
    // A buffer from another device is refused with false, and so is null.
    EXPECT_FALSE(park(cpu));
    EXPECT_FALSE(park(nullptr));
    // The switch is not tied to a buffer and stays set until cleared, so it is turned off again
    // before the test ends.
    test_models::host_offload_fail_unpark(true);
    EXPECT_FALSE(unpark(own));
    test_models::host_offload_fail_unpark(false);
    backend_buffer_free(own);
    backend_buffer_free(cpu);
}

}  // namespace
