// Writes fixture models once per name into a temporary folder that lives as long as the test program.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "acoustic_model.h"
#include "base_model.h"
#include "moe_model.h"

namespace test_models {

inline std::filesystem::path fixture_dir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("fennimar-fixtures-" + std::to_string(getpid()));
        // A process that ended without cleaning up (a death test's child) may have had this id: its
        // files, written with other options or with extra files beside them, must not pass as ours.
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// Writes the model once per name and returns its path.
inline std::string model_path(const std::string& name, const BaseModelOptions& options = {}) {
    const std::filesystem::path path = fixture_dir() / (name + ".gguf");
    if (!std::filesystem::exists(path)) {
        std::string error;
        EXPECT_TRUE(write_base_model(options, path.string(), &error)) << error;
    }
    return path.string();
}

// Writes the acoustic model once per name and returns its path.
inline std::string acoustic_model_path(const std::string& name, const AcousticModelOptions& options = {}) {
    const std::filesystem::path path = fixture_dir() / (name + ".acoustic.gguf");
    if (!std::filesystem::exists(path)) {
        std::string error;
        EXPECT_TRUE(write_acoustic_model(options, path.string(), &error)) << error;
    }
    return path.string();
}

// Writes the mixture-of-experts set once per name and returns its folder.
inline std::string moe_fixture_dir(const std::string& name, const MoeModelOptions& options = {}) {
    const std::filesystem::path dir = fixture_dir() / ("moe-" + name);
    if (!std::filesystem::exists(dir / "moe.gguf")) {
        std::string error;
        EXPECT_TRUE(write_moe_fixture(options, dir.string(), &error)) << error;
    }
    return dir.string();
}

struct FixtureCleanup : ::testing::Environment {
    void TearDown() override { std::filesystem::remove_all(fixture_dir()); }
};

}  // namespace test_models
