// fuzz_viewer.cpp: libFuzzer entry for the viewer's readers, built once per reader with
// FUZZ_CHECK naming its check; a failed check aborts, so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "fuzz/check_viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string wrong = viewer_fuzz::FUZZ_CHECK(data, size);
    if (!wrong.empty()) {
        std::fprintf(stderr, "viewer reader: %s\n", wrong.c_str());
        std::abort();
    }
    return 0;
}
