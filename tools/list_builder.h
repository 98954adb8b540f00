// list_builder.h: assembles display lists from readable instructions, for tests and
// benchmarks.
//
//     ListBuilder list;                    // starts with the jump the game writes first
//     list.labs(512, 300, 0).jsrl(0x8F3).halt();
//     parseVectorList(state, list.bytes());
// Words are stored little-endian; whatever is not written stays zero.
#pragma once

#include <cstdint>
#include <cstring>

class ListBuilder {
public:
    static constexpr int WORDS = 512;

    // The first word: a jump whose high byte is 0xE0 or 0xE2 in a finished list.
    explicit ListBuilder(int firstWord = 0xE000) { word(firstWord); }

    ListBuilder& word(int w) {
        if (count_ < WORDS) {
            ram_[2 * count_] = static_cast<uint8_t>(w & 0xFF);
            ram_[2 * count_ + 1] = static_cast<uint8_t>((w >> 8) & 0xFF);
        }
        count_++;
        return *this;
    }

    // Absolute position and scale factor.
    ListBuilder& labs(int x, int y, int sf) { return word(0xA000 | (y & 0x3FF)).word((sf << 12) | (x & 0x3FF)); }

    // A long vector: opcode 0..9, signed offsets (magnitude 0..1023), brightness 0..15.
    // `negativeZero` sets the sign bits of zero offsets too.
    ListBuilder& vctr(int dx, int dy, int brightness, int opcode = 6, bool negativeZero = false) {
        const int w0 = (opcode << 12) | signMagnitude(dy, negativeZero);
        const int w1 = (brightness << 12) | signMagnitude(dx, negativeZero);
        return word(w0).word(w1);
    }

    ListBuilder& shipStroke(int dx, int dy) { return vctr(dx, dy, 12, 6); }
    ListBuilder& dot() { return vctr(0, 0, 15, 7); }  // how a shot is drawn
    ListBuilder& jsrl(int address) { return word(0xC000 | (address & 0xFFF)); }
    ListBuilder& svec(int payload = 0) { return word(0xF000 | (payload & 0xFFF)); }
    ListBuilder& halt() { return word(0xB000); }
    ListBuilder& rtsl() { return word(0xD000); }
    ListBuilder& jmpl(int address = 0) { return word(0xE000 | (address & 0xFFF)); }

    // SVECs up to word `index`, so that the next instruction starts there.
    ListBuilder& svecUntil(int index) {
        while (count_ < index) svec();
        return *this;
    }

    int wordCount() const { return count_; }
    const uint8_t* bytes() const { return ram_; }
    uint8_t* bytes() { return ram_; }

private:
    static int signMagnitude(int v, bool negativeZero) {
        const int magnitude = (v < 0 ? -v : v) & 0x3FF;
        return magnitude | ((v < 0 || negativeZero) ? 0x400 : 0);
    }

    uint8_t ram_[2 * WORDS] = {};
    int count_ = 0;
};
