// saved_inputs.h: the saved inputs of a fuzz target's corpus folder, for the tests that
// replay them without libFuzzer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct SavedInput {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Every file in `dir`, sorted by name.
inline std::vector<SavedInput> savedInputs(const char* dir) {
    std::vector<SavedInput> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.push_back(
            {entry.path().filename().string(),
             std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }
    std::sort(inputs.begin(), inputs.end(),
              [](const SavedInput& a, const SavedInput& b) { return a.name < b.name; });
    return inputs;
}
