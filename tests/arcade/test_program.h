// test_program.h: the 6502 test program (arcade/testgame/testgame.s) again, in C++: its
// rules and the lists it writes, so that a test can rebuild every list byte for byte from
// the switches the program read. Keep the two in step.
#pragma once

#include <cstdint>
#include <cstring>

#include "tools/list_builder.h"

namespace testgame {

// Switch bits as the program shows them in its first marker.
constexpr uint8_t SW_HYPERSPACE = 0x01, SW_FIRE = 0x02, SW_THRUST = 0x04, SW_RIGHT = 0x08, SW_LEFT = 0x10,
                  SW_COIN = 0x20, SW_START = 0x40;
constexpr int ATTRACT = 0, GAME = 1, OVER = 2, INITIALS = 3;
constexpr int GAME_FRAMES = 600, LOSS_1 = 200, LOSS_2 = 400, OVER_FRAMES = 64;

inline int listWord(const uint8_t* list, int index) { return list[2 * index] | (list[2 * index + 1] << 8); }

// What the four markers at the head of a list (words 1..8) say.
struct Markers {
    int switches, frame, phaseFrame, phase, credits, games;
};

inline Markers readMarkers(const uint8_t* list) {
    Markers m;
    m.switches = listWord(list, 2) & 0x3FF;
    m.frame = listWord(list, 4) & 0x3FF;
    m.phaseFrame = listWord(list, 6) & 0x3FF;
    const int w = listWord(list, 8) & 0x3FF;
    m.phase = w & 3;
    m.credits = (w >> 2) & 15;
    m.games = w >> 6;
    return m;
}

// The variants the build assembles besides the plain program (arcade/CMakeLists.txt).
struct Variant {
    int points = 0x01;       // tens per frame with fire down, BCD
    bool lateClear = false;  // a new game's score cleared one frame after its ships appear
    int initials = 0;        // frames of an initials entry after each game over
    bool noStart = false;    // the start ignored
};
const Variant FLOW{0x26, true, 615, false};  // the set in arcade/variants/flow
const Variant NO_START{0x01, false, 0, true};  // arcade/variants/nostart

class Program {
public:
    explicit Program(const Variant& variant = Variant()) : variant_(variant) {}

    // The list the program builds after reading `switches`: word 0 as the datagram shows it
    // (naming the half the list is in), then that half. The first call is the list built at
    // reset (frame 0).
    void build(uint8_t switches, uint8_t out[1024]) {
        if (built_) frame_++;
        built_ = true;
        rules(switches);
        ListBuilder list((frame_ & 1) ? 0xE201 : 0xE001);
        list.labs(switches, 0, 0).labs(frame_, 1, 0).labs(phaseFrame_, 2, 0);
        list.labs(phase_ | (credits_ << 2) | ((games_ & 15) << 6), 3, 0);
        if (phase_ == GAME) {
            if (switches & SW_FIRE)
                list.labs(530 + (frame_ & 0xFF), 512, 0).word(0x7000).word(0).word(0x7000).word(0xF000);
            list.labs(2 * frame_, 650, 15).word(0x8000).word(0).jsrl(0x929);
            ship(list);
        }
        static const int base[4] = {100, 350, 600, 850}, y[4] = {200, 300, 750, 820}, scale[4] = {0, 15, 14, 0};
        static const int shape[4] = {0x8F3, 0x8FF, 0x90D, 0x91A};
        for (int i = 0; i < 4; i++)
            list.labs(base[i] + frame_, y[i], scale[i]).word(((7 - scale[i]) & 15) << 12).word(0).jsrl(shape[i]);
        list.jsrl(0x852);
        list.labs(100, 876, 1).word(0x7000).word(0);
        static const int digit[10] = {0xADD, 0xB2E, 0xB32, 0xB3A, 0xB41, 0xB48, 0xB4F, 0xB56, 0xB5B, 0xB63};
        bool shown = false;
        for (int i = 3; i >= 0; i--) {
            const int d = (score_ >> (4 * i)) & 15;
            shown = shown || d != 0 || i == 0;
            list.jsrl(shown ? digit[d] : 0xB2C);
        }
        list.jsrl(digit[0]);
        if (phase_ == GAME && lives_ > 0) {
            list.labs(160, 852, 14);
            for (int i = 0; i < lives_; i++) list.jsrl(0xA6D);
        }
        list.labs(508, 508, 1).word(0xB0B0);
        std::memcpy(out, list.bytes(), 1024);
    }

    int phase() const { return phase_; }
    int credits() const { return credits_; }
    // The running or last game's points in full, past the five digits the screen shows.
    uint32_t points() const { return points_; }
    int games() const { return games_; }
    // The score in points (the program keeps tens in BCD).
    uint32_t score() const {
        uint32_t points = 0;
        for (int i = 3; i >= 0; i--) points = points * 10 + ((score_ >> (4 * i)) & 15);
        return points * 10;
    }

private:
    void rules(uint8_t sw) {
        const uint8_t pressed = static_cast<uint8_t>(~previous_ & sw);
        previous_ = sw;
        if ((pressed & SW_COIN) && credits_ != 15) credits_++;
        phaseFrame_ = (phaseFrame_ + 1) & 0xFFFF;
        if (phase_ == GAME) {
            if (variant_.lateClear && phaseFrame_ == 1) score_ = 0;
            if (sw & SW_LEFT) heading_ = static_cast<uint8_t>(heading_ + 3);
            if (sw & SW_RIGHT) heading_ = static_cast<uint8_t>(heading_ - 3);
            if (sw & SW_FIRE) {
                score_ = bcdAdd(score_, variant_.points);
                points_ += 10 * static_cast<uint32_t>((variant_.points >> 4) * 10 + (variant_.points & 15));
            }
            if (phaseFrame_ == LOSS_1 || phaseFrame_ == LOSS_2) {
                lives_--;
            } else if (phaseFrame_ == GAME_FRAMES) {
                lives_ = 0;
                phaseFrame_ = 0;
                phase_ = OVER;
            }
        } else if (phase_ == OVER) {
            if (phaseFrame_ == OVER_FRAMES) {
                phase_ = variant_.initials > 0 ? INITIALS : ATTRACT;
                phaseFrame_ = 0;
            }
        } else if (phase_ == INITIALS) {
            if (phaseFrame_ == variant_.initials) {
                phase_ = ATTRACT;
                phaseFrame_ = 0;
            }
        } else if ((pressed & SW_START) && credits_ > 0 && !variant_.noStart) {
            credits_--;
            phase_ = GAME;
            phaseFrame_ = 0;
            if (!variant_.lateClear) score_ = 0;
            points_ = 0;
            lives_ = 3;
            games_++;
        }
    }

    // Four BCD digits plus two, as the 6502 adds them in decimal mode; past 9999 they wrap.
    static uint16_t bcdAdd(uint16_t v, int add) {
        int carry = 0;
        uint16_t out = 0;
        for (int shift = 0; shift < 16; shift += 4) {
            int d = ((v >> shift) & 15) + ((add >> shift) & 15) + carry;
            carry = d > 9;
            if (carry) d -= 10;
            out = static_cast<uint16_t>(out | (d << shift));
        }
        return out;
    }

    // The nose edges follow the heading (17 outlines, other quadrants by sign flips); the
    // rest of the outline is that of heading 0.
    void ship(ListBuilder& list) const {
        static const int nose[17][4] = {
            {0x6500, 0xC300, 0x6500, 0xC700}, {0x64B0, 0xC318, 0x6548, 0xC6E0}, {0x6468, 0xC320, 0x6590, 0xC6C0},
            {0x6418, 0xC328, 0x65D0, 0xC698}, {0x6038, 0xC328, 0x6610, 0xC660}, {0x6088, 0xC320, 0x6648, 0xC630},
            {0x60D8, 0xC310, 0x6680, 0xC5F0}, {0x6120, 0xC2F8, 0x66B0, 0xC5B0}, {0x6168, 0xC2D8, 0x66D8, 0xC568},
            {0x61B0, 0xC2B0, 0x66F8, 0xC520}, {0x61F0, 0xC280, 0x6710, 0xC4D8}, {0x6230, 0xC248, 0x6720, 0xC488},
            {0x6260, 0xC210, 0x6728, 0xC438}, {0x6298, 0xC1D0, 0x6728, 0xC018}, {0x62C0, 0xC190, 0x6720, 0xC068},
            {0x62E0, 0xC148, 0x6718, 0xC0B0}, {0x6300, 0xC100, 0x6700, 0xC100}};
        int a = heading_, flipX = 0, flipY = 0;
        if (a >= 128) {
            a = (256 - a) & 0xFF;
            flipY = 0x400;
        }
        if (a >= 64) {
            a = 128 - a;
            flipX = 0x400;
        }
        const int* n = nose[a >> 2];
        list.labs(512, 512, 14).word(0x9000).word(0).word(0xF60F).word(0xFAC8).word(0xF9CD);
        list.word(n[0] ^ flipY).word(n[1] ^ flipX).word(n[2] ^ flipY).word(n[3] ^ flipX).word(0xF9C9);
    }

    Variant variant_;
    bool built_ = false;
    int frame_ = 0;
    int phaseFrame_ = 0;
    int phase_ = ATTRACT;
    int credits_ = 0, games_ = 0, lives_ = 0;
    uint16_t score_ = 0;
    uint32_t points_ = 0;
    uint8_t heading_ = 0, previous_ = 0;
};

}  // namespace testgame
