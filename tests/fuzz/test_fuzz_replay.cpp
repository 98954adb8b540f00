// Replays the saved fuzz inputs through the fuzz targets' checks, without libFuzzer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/check_ace_frame_step.h"
#include "fuzz/check_frame_step.h"
#include "fuzz/check_keys.h"
#include "fuzz/check_list.h"
#include "fuzz/check_recording.h"
#include "fuzz/saved_inputs.h"

#ifdef _WIN32
#include <process.h>
// The process id goes into the scratch path below; the Windows C runtime declares it as _getpid.
#define getpid _getpid
#else
#include <unistd.h>
#endif

// Each check returns an empty string for a good input, so a failure prints what went wrong beside
// the file's name. EXPECT, not ASSERT, lets the remaining inputs run.
TEST(FuzzReplay, SavedInputs) {
    const std::vector<SavedInput> inputs = savedInputs(FUZZ_CORPUS_DIR);
    for (const SavedInput& input : inputs)
        EXPECT_EQ(checkDisplayList(input.bytes.data(), input.bytes.size()), "") << input.name;
    // An empty folder would pass the loop without checking anything. A folder that does not exist
    // fails earlier, as directory_iterator throws.
    EXPECT_GE(inputs.size(), 10u) << "the saved inputs in " << FUZZ_CORPUS_DIR << " are missing";
}

TEST(FuzzReplay, SavedRecordings) {
    // The process id keeps test processes running at the same time from overwriting each other's
    // scratch files.
    const std::string scratch = ::testing::TempDir() + "fuzz_recording_" + std::to_string(getpid());
    const std::vector<SavedInput> inputs = savedInputs(FUZZ_RECORDING_CORPUS_DIR);
    int gzip = 0;
    for (const SavedInput& input : inputs) {
        EXPECT_EQ(fuzzcheck::checkRecording(input.bytes.data(), input.bytes.size(), scratch), "") << input.name;
        // Adds 1 for an input that starts with the gzip bytes 1f 8b; the size test comes first so
        // that shorter inputs are not read past their end.
        gzip += input.bytes.size() >= 2 && input.bytes[0] == 0x1f && input.bytes[1] == 0x8b;
    }
    EXPECT_GE(inputs.size(), 6u) << "the saved recordings in " << FUZZ_RECORDING_CORPUS_DIR << " are missing";
    EXPECT_GE(gzip, 2) << "gzip-compressed ones among them";
    // Every input rewrites the same two files, so they are removed once, after the loop.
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
    // These sequences have a folder of their own, apart from those replayed through the ace.
    const std::vector<SavedInput> inputs = savedInputs(FUZZ_FRAME_STEP_CORPUS_DIR);
    for (const SavedInput& input : inputs)
        EXPECT_EQ(fuzzcheck::checkFrameStep(input.bytes.data(), input.bytes.size()), "") << input.name;
    EXPECT_GE(inputs.size(), 8u) << "the saved sequences in " << FUZZ_FRAME_STEP_CORPUS_DIR << " are missing";
}

TEST(FuzzReplay, SavedFrameSequencesThroughTheAce) {
    const std::vector<SavedInput> inputs = savedInputs(FUZZ_ACE_FRAME_STEP_CORPUS_DIR);
    for (const SavedInput& input : inputs)
        EXPECT_EQ(fuzzcheck::checkAceFrameStep(input.bytes.data(), input.bytes.size()), "") << input.name;
    EXPECT_GE(inputs.size(), 8u) << "the saved sequences in " << FUZZ_ACE_FRAME_STEP_CORPUS_DIR << " are missing";
}
