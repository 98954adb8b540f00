// fuzz_keys.cpp: libFuzzer entry for the game server's handling of received datagrams
// (server/key_intake.cpp). Any input is a sequence of datagrams from up to 256 senders; a
// wrong decision aborts, so libFuzzer keeps the input that caused it.
#include <cstdio>
#include <cstdlib>

#include "fuzz/check_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string wrong = fuzzcheck::checkKeyDatagrams(data, size);
    if (!wrong.empty()) {
        std::fprintf(stderr, "key intake: %s\n", wrong.c_str());
        std::abort();
    }
    return 0;
}
