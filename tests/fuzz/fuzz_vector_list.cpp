// fuzz_vector_list.cpp: libFuzzer entry for the display-list walk. Any input is a list;
// a wrong record aborts, so libFuzzer keeps the input that caused it.
#include <cstdio>
#include <cstdlib>

#include "fuzz/check_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string wrong = checkDisplayList(data, size);
    if (!wrong.empty()) {
        std::fprintf(stderr, "display-list walk: %s\n", wrong.c_str());
        std::abort();
    }
    return 0;
}
