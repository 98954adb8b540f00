// fuzz_ace_frame_step.cpp: libFuzzer entry for the ace's per-frame step over a sequence of
// frame datagrams; a failed check aborts, so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "fuzz/check_ace_frame_step.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string wrong = fuzzcheck::checkAceFrameStep(data, size);
    if (!wrong.empty()) {
        std::fprintf(stderr, "ace frame step: %s\n", wrong.c_str());
        std::abort();
    }
    return 0;
}
