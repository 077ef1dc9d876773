// A test fixture for a fixture generator: writes its models into a folder of the test's own, and checks
// the options it must refuse.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tensor/log.h"

namespace test_models {

template <class Options, bool (*Write)(const Options&, const std::string&, std::string*)>
class GeneratorTest : public ::testing::Test {
protected:
    struct Refusal {
        const char* name;
        std::function<void(Options&)> change;
        std::string folder;
        const char* reason;
    };

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string(info->test_suite_name()) + "-" + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path write(const Options& options, const std::string& name = "model") {
        const std::filesystem::path path = dir_ / (name + ".gguf");
        std::string error;
        EXPECT_TRUE(Write(options, path.string(), &error)) << error;
        return path;
    }

    // Each case's options are refused with an error naming the reason, and leave no file behind.
    void expect_refusals(const std::vector<Refusal>& cases) {
        tensor::log_set([](tensor::LogLevel, const char*, void*) {}, nullptr);
        for (const Refusal& c : cases) {
            SCOPED_TRACE(c.name);
            Options options;
            c.change(options);
            const std::filesystem::path path = dir_ / c.folder / "refused.gguf";
            std::string error;
            EXPECT_FALSE(Write(options, path.string(), &error));
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        tensor::log_set(nullptr, nullptr);
    }

    std::filesystem::path dir_;
};

}  // namespace test_models
