// fuzz_recording.cpp: libFuzzer entry for the recording reader. Any input is a file,
// plain or gzip-compressed; a wrong reading aborts, so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "fuzz/check_recording.h"

namespace {

std::string scratch;

// Every input is written to a file and read back: in memory where the system offers it.
// The files go when the run ends.
void makeScratch() {
    std::error_code error;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path dir =
        std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
    scratch = (dir / ("fuzz_recording_" + std::to_string(getpid()))).string();
    std::atexit([] {
        std::remove((scratch + ".rec").c_str());
        std::remove((scratch + ".rec.gz").c_str());
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (scratch.empty()) makeScratch();
    const std::string wrong = fuzzcheck::checkRecording(data, size, scratch);
    if (!wrong.empty()) {
        std::fprintf(stderr, "recording reader: %s\n", wrong.c_str());
        std::abort();
    }
    return 0;
}
