// Replays the viewer's saved fuzz inputs through the fuzz targets' checks, without libFuzzer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/check_viewer.h"
#include "fuzz/saved_inputs.h"

namespace {

// Both viewer checks share this signature, so one loop serves either reader.
void replayAll(const char* folder, std::string (*check)(const uint8_t*, size_t)) {
    const std::vector<SavedInput> inputs = savedInputs(folder);
    for (const SavedInput& input : inputs)
        EXPECT_EQ(check(input.bytes.data(), input.bytes.size()), "") << input.name;
    // Guards against a folder that has lost its inputs, which the loop alone would pass.
    EXPECT_GE(inputs.size(), 8u) << "the saved inputs in " << folder << " are missing";
}

// The first two bytes of each saved file choose the chunk sizes and are not log text.
TEST(FuzzReplay, ViewerLogInputs) { replayAll(FUZZ_VIEWER_LOG_CORPUS, viewer_fuzz::checkViewerLog); }

TEST(FuzzReplay, ViewerTruthInputs) { replayAll(FUZZ_VIEWER_TRUTH_CORPUS, viewer_fuzz::checkViewerTruth); }

}  // namespace
