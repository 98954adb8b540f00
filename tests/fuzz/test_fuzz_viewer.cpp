// Replays the viewer's saved fuzz inputs through the fuzz targets' checks, without libFuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/check_viewer.h"

namespace {

void replayAll(const char* folder, std::string (*check)(const uint8_t*, size_t)) {
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "") << entry.path().filename();
        replayed++;
    }
    EXPECT_GE(replayed, 8) << "the saved inputs in " << folder << " are missing";
}

TEST(FuzzReplay, ViewerLogInputs) { replayAll(FUZZ_VIEWER_LOG_CORPUS, viewer_fuzz::checkViewerLog); }

TEST(FuzzReplay, ViewerTruthInputs) { replayAll(FUZZ_VIEWER_TRUTH_CORPUS, viewer_fuzz::checkViewerTruth); }

}  // namespace
