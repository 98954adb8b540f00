// Replays the saved fuzz inputs through the fuzz targets' checks, without libFuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/check_frame_step.h"
#include "fuzz/check_keys.h"
#include "fuzz/check_list.h"
#include "fuzz/check_recording.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

struct SavedInput {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Every file in `dir`, by name.
std::vector<SavedInput> savedInputs(const char* dir) {
    std::vector<SavedInput> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.push_back(
            {entry.path().filename().string(),
             std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }
    return inputs;
}

}  // namespace

TEST(FuzzReplay, SavedInputs) {
    const std::vector<SavedInput> inputs = savedInputs(FUZZ_CORPUS_DIR);
    for (const SavedInput& input : inputs)
        EXPECT_EQ(checkDisplayList(input.bytes.data(), input.bytes.size()), "") << input.name;
    EXPECT_GE(inputs.size(), 10u) << "the saved inputs in " << FUZZ_CORPUS_DIR << " are missing";
}

TEST(FuzzReplay, SavedRecordings) {
    const std::string scratch = ::testing::TempDir() + "fuzz_recording_" + std::to_string(getpid());
    const std::vector<SavedInput> inputs = savedInputs(FUZZ_RECORDING_CORPUS_DIR);
    int gzip = 0;
    for (const SavedInput& input : inputs) {
        EXPECT_EQ(fuzzcheck::checkRecording(input.bytes.data(), input.bytes.size(), scratch), "") << input.name;
        gzip += input.bytes.size() >= 2 && input.bytes[0] == 0x1f && input.bytes[1] == 0x8b;
    }
    EXPECT_GE(inputs.size(), 6u) << "the saved recordings in " << FUZZ_RECORDING_CORPUS_DIR << " are missing";
    EXPECT_GE(gzip, 2) << "gzip-compressed ones among them";
    std::remove((scratch + ".rec").c_str());
    std::remove((scratch + ".rec.gz").c_str());
}

TEST(FuzzReplay, SavedKeyDatagrams) {
    const std::vector<SavedInput> inputs = savedInputs(FUZZ_KEYS_CORPUS_DIR);
    for (const SavedInput& input : inputs)
        EXPECT_EQ(fuzzcheck::checkKeyDatagrams(input.bytes.data(), input.bytes.size()), "") << input.name;
    EXPECT_GE(inputs.size(), 6u) << "the saved inputs in " << FUZZ_KEYS_CORPUS_DIR << " are missing";
}

TEST(FuzzReplay, SavedFrameSequences) {
    const std::vector<SavedInput> inputs = savedInputs(FUZZ_FRAME_STEP_CORPUS_DIR);
    for (const SavedInput& input : inputs)
        EXPECT_EQ(fuzzcheck::checkFrameStep(input.bytes.data(), input.bytes.size()), "") << input.name;
    EXPECT_GE(inputs.size(), 8u) << "the saved sequences in " << FUZZ_FRAME_STEP_CORPUS_DIR << " are missing";
}
