// check_list.h: the checks the fuzz target runs on every input, kept apart so that the
// saved inputs replay through the same code in an ordinary test build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "screen/naive_decoder.h"
#include "screen/record_check.h"
#include "screen/vector_list.h"

// One parse of `ram` over an untidy record: only permitted fields change, and what was
// found matches the plain reading.
inline std::string checkOneList(const uint8_t* ram) {
    static const GameState before = messyState();
    GameState state = before;
    parseVectorList(state, ram);
    std::string wrong = unexpectedChange(before, state);
    if (wrong.empty()) wrong = naive::differences(state, naive::decode(ram));
    return wrong;
}

// The input is the display list; shorter inputs are padded with zeros, longer ones cut.
// Most random inputs would fail the acceptance test, so every input is also walked once
// with its first word's high byte made acceptable.
inline std::string checkDisplayList(const uint8_t* data, size_t size) {
    // A block of exactly the list's size, so that a read past its end is caught.
    std::unique_ptr<uint8_t[]> ram(new uint8_t[VECTOR_RAM_BYTES]());
    std::memcpy(ram.get(), data, size < VECTOR_RAM_BYTES ? size : VECTOR_RAM_BYTES);

    std::string wrong = checkOneList(ram.get());
    if (!wrong.empty()) return "as given: " + wrong;
    if (ram[1] != 0xE0 && ram[1] != 0xE2) {
        ram[1] = (ram[1] & 0x02) ? 0xE2 : 0xE0;
        wrong = checkOneList(ram.get());
        if (!wrong.empty()) return "accepted: " + wrong;
    }
    return "";
}
