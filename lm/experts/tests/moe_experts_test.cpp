// The experts manifest: every message of a refused manifest, and what an accepted one answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "lm/moe_experts.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A folder with an expert file of 786,432 bytes: 64 experts of stride 12288 whose slices at offset
// 4096 of 8192 bytes end exactly at the file's end.
class MoeExpertsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders; removing the folder first clears what an aborted run left.
        folder = fs::path(testing::TempDir()) / ("moe_experts_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The last slice starts at 4096 + 63 * 12288 = 778240 and ends 8192 bytes later at 786432,
        // so one byte less must be refused.
        write_file("experts.bin", 786432);
    }
    void TearDown() override { fs::remove_all(folder); }

    void write_file(const std::string& name, size_t size) {
        std::ofstream(folder / name, std::ios::binary).close();
        // The file is created empty and then stretched to its size, with no data written. These
        // tests depend on the size alone.
        fs::resize_file(folder / name, size);
    }

    // A valid routed entry that tests then spoil one field at a time. exact_byte_length counts the
    // slices alone, 64 * 8192 = 524288, without the gaps that expert_stride leaves between them.
    static json entry(int layer, const std::string& family = "ffn_up_exps") {
        return {{"tensor_family", family},
                {"layer", layer},
                {"tensor_name", "blk." + std::to_string(layer) + "." + family + ".weight"},
                {"repacked_file", "experts.bin"},
                {"quant_type", "Q8_0"},
                {"repacked_offset", 4096},
                {"exact_byte_length", 64 * 8192},
                {"bytes_per_expert", 8192},
                {"expert_stride", 12288},
                {"expert_count", 64}};
    }

    // The three entries differ in layer and tensor name but point to the same range of the same
    // file, which the loader accepts. The layers 0, 2 and 5 leave gaps on purpose of the layer
    // count checked below.
    static json manifest() {
        return {{"schema_version", 1},
                {"experts_kind", "zelk_moe_gguf"},
                {"layout", "expert_major"},
                {"model", {{"expert_count", 64}, {"expert_used_count", 8}}},
                {"entries", json::array({entry(0), entry(2), entry(5, "ffn_down_exps")})}};
    }

    std::string write_manifest(const json& doc, const std::string& tail = "") {
        // The temporary stream is closed at the end of this statement, so the manifest is complete
        // on disk before the folder is returned. An earlier manifest is overwritten.
        std::ofstream(folder / "manifest.json") << doc.dump() << tail;
        return folder.string();
    }

    // The message the manifest is refused with, or "" when it loads.
    std::string refusal(const json& doc) {
        try {
            // Passes the folder, not the file, so the loader has to find manifest.json in it.
            lm::moe_experts experts(write_manifest(doc).c_str());
        } catch (const std::exception& e) {
            // JSON library errors derive from std::exception too, so they also come back as text
            // and do not end the test.
            return e.what();
        }
        return "";
    }

    fs::path folder;
};

TEST_F(MoeExpertsTest, AcceptedManifestAnswersItsQueries) {
    // The tail ends in a stray brace that would fail a strict parse of the whole file; loading
    // must stop after the first JSON value.
    const lm::moe_experts experts(write_manifest(manifest(), "\ntrailing text is never read {").c_str());
    EXPECT_EQ(experts.expert_count(), 64);
    EXPECT_EQ(experts.expert_used_count(), 8);
    // Three layers occur in the entries. A count taken from the highest layer number would give 6.
    EXPECT_EQ(experts.layer_count(), 3);
    // One slice of 8192 bytes for each of the three entries.
    EXPECT_EQ(experts.bytes_per_slot_all_layers(), 3u * 8192u);
    const lm::moe_experts_entry* e = experts.find("blk.5.ffn_down_exps.weight");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->layer, 5);
    EXPECT_EQ(e->tensor_family, "ffn_down_exps");
    // A relative file name is resolved against the manifest's folder, not the working directory.
    EXPECT_EQ(e->repacked_file, (folder / "experts.bin").string());
    EXPECT_EQ(e->quant_type, tensor::Type::Q8_0);
    EXPECT_EQ(e->repacked_offset, 4096u);
    EXPECT_EQ(e->expert_stride, 12288u);
    // Names are matched with their case, and a null name is answered with null like an unknown
    // one.
    EXPECT_EQ(experts.find("BLK.5.ffn_down_exps.weight"), nullptr);
    EXPECT_EQ(experts.find(nullptr), nullptr);

    // The path of the manifest file itself works as well as that of its folder.
    const lm::moe_experts by_file((folder / "manifest.json").c_str());
    EXPECT_NE(by_file.find("blk.0.ffn_up_exps.weight"), nullptr);
}

TEST_F(MoeExpertsTest, AcceptsTheEdgesOfEachRule) {
    // A missing expert_count is derived from the lengths, 524288 / 8192 = 64, and must still match
    // the model's. sidecar_kind stands in when experts_kind is absent. The last entry has no field
    // but its family: a family that is not routed is skipped before its other fields are needed.
    const std::function<void(json&)> accepted[] = {
        [](json& d) { d["entries"][0]["quant_type"] = "q8_0"; },
        [](json& d) { d["entries"][0].erase("expert_count"); },
        [](json& d) { d.erase("experts_kind"); d["sidecar_kind"] = "flashmoe_gguf"; },
        [](json& d) { d["layout"] = "layer_major_expert"; },
        [](json& d) { d["entries"].push_back({{"tensor_family", "ffn_gate_inp"}}); },
    };
    for (size_t i = 0; i < std::size(accepted); ++i) {
        // Each case starts from a fresh manifest, so one change cannot hide or cause the outcome
        // of another.
        json doc = manifest();
        accepted[i](doc);
        EXPECT_EQ(refusal(doc), "") << "case " << i;
    }
    json absolute = manifest();
    // An absolute path is used as it stands and not appended to the manifest's folder.
    absolute["entries"][0]["repacked_file"] = (folder / "experts.bin").string();
    EXPECT_EQ(refusal(absolute), "");
}

TEST_F(MoeExpertsTest, RefusesEachFaultWithItsMessage) {
    // One byte shorter than the end of the last slice, the smallest shortfall there is.
    write_file("short.bin", 786431);
    struct Case {
        const char* what;
        // Applied to a valid manifest, so the expected message comes from this change alone.
        std::function<void(json&)> change;
        std::string message;
    };
    const std::string up0 = "'blk.0.ffn_up_exps.weight'";
    // The large numbers would look valid if cut to 32 bits: 4294967297 becomes 1, 4294967360
    // becomes 64 and 4294967424 becomes 128. Likewise 8.5 and 12288.7 would pass if their
    // fractions were dropped. The offset 18446744073709551615 wraps 64 bits as soon as a length is
    // added, and a stride of 1 << 60 does so when multiplied by the expert count. An unknown quant
    // type is reported in lower case, whereas an unknown kind keeps its spelling.
    const Case cases[] = {
        {"schema absent", [](json& d) { d.erase("schema_version"); }, "unsupported MoE experts schema version"},
        {"schema 2", [](json& d) { d["schema_version"] = 2; }, "unsupported MoE experts schema version"},
        {"schema wraps to 1", [](json& d) { d["schema_version"] = 4294967297ull; },
         "unsupported MoE experts schema version"},
        {"kind hides sidecar", [](json& d) { d["experts_kind"] = "other"; d["sidecar_kind"] = "zelk_moe_gguf"; },
         "unsupported MoE experts kind 'other'"},
        {"no kind", [](json& d) { d.erase("experts_kind"); }, "unsupported MoE experts kind ''"},
        {"kind case", [](json& d) { d["experts_kind"] = "ZELK_MOE_GGUF"; }, "unsupported MoE experts kind 'ZELK_MOE_GGUF'"},
        {"layout", [](json& d) { d["layout"] = "layer_major"; }, "MoE experts layout 'layer_major' is not expert-major"},
        {"no layout", [](json& d) { d.erase("layout"); }, "MoE experts layout '' is not expert-major"},
        {"used above count", [](json& d) { d["model"]["expert_used_count"] = 65; },
         "invalid expert counts in MoE experts manifest"},
        {"count 0", [](json& d) { d["model"]["expert_count"] = 0; }, "invalid expert counts in MoE experts manifest"},
        {"count wraps", [](json& d) { d["model"]["expert_count"] = 4294967360ull; },
         "invalid expert counts in MoE experts manifest"},
        {"count fraction", [](json& d) { d["model"]["expert_used_count"] = 8.5; },
         "invalid expert counts in MoE experts manifest"},
        {"quant type", [](json& d) { d["entries"][0]["quant_type"] = "Q9_X"; }, "unknown MoE experts quant type 'q9_x'"},
        {"negative layer", [](json& d) { d["entries"][0]["layer"] = -1; }, "invalid MoE experts entry " + up0},
        {"zero slice", [](json& d) { d["entries"][0]["bytes_per_expert"] = 0; }, "invalid MoE experts entry " + up0},
        {"count mismatch", [](json& d) { d["entries"][0]["expert_count"] = 128; }, "invalid MoE experts entry " + up0},
        {"derived count mismatch",
         [](json& d) { d["model"]["expert_count"] = 128; d["entries"][0].erase("expert_count"); },
         "invalid MoE experts entry " + up0},
        {"layer wraps to 128", [](json& d) { d["entries"][0]["layer"] = 4294967424ull; },
         "invalid MoE experts entry " + up0},
        {"negative offset", [](json& d) { d["entries"][0]["repacked_offset"] = -5; }, "invalid MoE experts entry " + up0},
        {"fractional stride", [](json& d) { d["entries"][0]["expert_stride"] = 12288.7; },
         "invalid MoE experts entry " + up0},
        {"family extent", [](json& d) { d["entries"][0]["repacked_offset"] = 18446744073709551615ull; },
         "MoE experts entry " + up0 + " overflows family extent"},
        {"stride", [](json& d) { d["entries"][0]["expert_stride"] = 12287; },
         "invalid expert stride for MoE experts entry " + up0},
        {"file extent", [](json& d) { d["entries"][0]["expert_stride"] = 1ull << 60; },
         "MoE experts entry " + up0 + " overflows file extent"},
        {"short file", [](json& d) { d["entries"][0]["repacked_file"] = "short.bin"; },
         "MoE experts file '" + (folder / "short.bin").string() + "' is too small for tensor 'blk.0.ffn_up_exps.weight'"},
        {"missing file", [](json& d) { d["entries"][0]["repacked_file"] = "gone.bin"; },
         "MoE experts file '" + (folder / "gone.bin").string() + "' is too small for tensor 'blk.0.ffn_up_exps.weight'"},
        {"duplicate", [](json& d) { d["entries"].push_back(d["entries"][0]); }, "duplicate tensor in MoE experts manifest"},
        {"no routed entries", [](json& d) { d["entries"] = json::array({{{"tensor_family", "ffn_gate_inp"}}}); },
         "MoE experts manifest has no routed expert tensors"},
        {"null entries", [](json& d) { d["entries"] = nullptr; }, "MoE experts manifest has no routed expert tensors"},
    };
    for (const Case& c : cases) {
        json doc = manifest();
        c.change(doc);
        // The whole text is compared, so a fault caught by a different check than the intended one
        // fails the case.
        EXPECT_EQ(refusal(doc), c.message) << c.what;
    }
}

TEST_F(MoeExpertsTest, PathAndJsonFailuresPassThrough) {
    // A null path is refused before any file is opened, with a type of its own.
    EXPECT_THROW(lm::moe_experts(nullptr), std::invalid_argument);
    EXPECT_THROW(lm::moe_experts(""), std::invalid_argument);
    try {
        lm::moe_experts((folder / "absent.json").c_str());
        // Reached only if the constructor did not throw. An exception of a type other than
        // runtime_error passes the handler and fails the test too.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "failed to open MoE experts manifest '" + (folder / "absent.json").string() + "'");
    }
    // The text breaks off after a key, so the parser fails before any manifest rule is looked at.
    std::ofstream(folder / "manifest.json") << "{\"schema_version\": ";
    EXPECT_THROW(lm::moe_experts(folder.c_str()), json::parse_error);
    json doc = manifest();
    doc.erase("model");
    // From here on the exception type is checked and not the text, as the JSON library words these
    // messages: a missing key gives out_of_range, a value or root of the wrong kind gives
    // type_error.
    EXPECT_THROW(lm::moe_experts(write_manifest(doc).c_str()), json::out_of_range);
    doc = manifest();
    doc["entries"][0]["layer"] = "zero";
    EXPECT_THROW(lm::moe_experts(write_manifest(doc).c_str()), json::type_error);
    EXPECT_THROW(lm::moe_experts(write_manifest(json::array()).c_str()), json::type_error);
}

}  // namespace
