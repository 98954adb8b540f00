// Replays the saved fuzz inputs through the fuzz targets' checks, without libFuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/check_keys.h"
#include "fuzz/check_list.h"
#include "fuzz/check_recording.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

TEST(FuzzReplay, SavedInputs) {
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(checkDisplayList(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
            << entry.path().filename();
        replayed++;
    }
    EXPECT_GE(replayed, 10) << "the saved inputs in " << FUZZ_CORPUS_DIR << " are missing";
}

TEST(FuzzReplay, SavedRecordings) {
    const std::string scratch = ::testing::TempDir() + "fuzz_recording_" + std::to_string(getpid());
    int replayed = 0, gzip = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_RECORDING_CORPUS_DIR)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(fuzzcheck::checkRecording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), scratch), "")
            << entry.path().filename();
        replayed++;
        gzip += bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b';
    }
    EXPECT_GE(replayed, 6) << "the saved recordings in " << FUZZ_RECORDING_CORPUS_DIR << " are missing";
    EXPECT_GE(gzip, 2) << "gzip-compressed ones among them";
    std::remove((scratch + ".rec").c_str());
    std::remove((scratch + ".rec.gz").c_str());
}

TEST(FuzzReplay, SavedKeyDatagrams) {
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_KEYS_CORPUS_DIR)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(fuzzcheck::checkKeyDatagrams(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
            << entry.path().filename();
        replayed++;
    }
    EXPECT_GE(replayed, 6) << "the saved inputs in " << FUZZ_KEYS_CORPUS_DIR << " are missing";
}
