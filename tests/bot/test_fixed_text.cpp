// The display log's %f text: writeFixed against the C library's printf, on a sweep aimed
// at where fixed-point text goes wrong: every exponent of both widths, ties at the
// sixth decimal, the neighbours of powers of ten and of the carries into a new digit,
// denormals and the extremes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "log/fixed_text.h"

namespace {

uint64_t randomState = 0x9E3779B97F4A7C15ull;
uint64_t nextRandom() {
    randomState ^= randomState << 13;
    randomState ^= randomState >> 7;
    randomState ^= randomState << 17;
    return randomState;
}

// The float or double of a bit pattern of its width.
template <typename Value, typename Bits>
Value fromBits(Bits bits) {
    static_assert(sizeof(Value) == sizeof(Bits), "a pattern of the value's width");
    Value v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string ours(double v) {
    char text[FIXED_TEXT_MAX + 1];
    char* end = writeFixed(text, v);
    return std::string(text, end);
}

std::string printfs(double v) {
    char text[FIXED_TEXT_MAX + 16];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

// Compares every value it is given, of both signs, and keeps the first differences.
class Sweep {
public:
    void check(double v) {
        one(v);
        one(-v);
    }
    void check(float v) { check(static_cast<double>(v)); }
    // `v` and `ulps` neighbours of its own width on each side.
    template <typename Value>
    void around(Value v, int ulps) {
        Value below = v, above = v;
        check(v);
        for (int i = 0; i < ulps; i++) {
            below = std::nextafter(below, Value{0});
            above = std::nextafter(above, std::numeric_limits<Value>::infinity());
            check(below);
            check(above);
        }
    }
    void expectAgreement() const {
        std::string list;
        for (const std::string& d : differences_) list += d + "\n";
        EXPECT_TRUE(differences_.empty()) << differences_.size() << " of " << checked_ << " values differ, first:\n"
                                          << list;
    }

private:
    void one(double v) {
        checked_++;
        const std::string mine = ours(v), theirs = printfs(v);
        if (mine == theirs || differences_.size() >= 10) return;
        char bits[40];
        std::snprintf(bits, sizeof bits, "%a", v);
        differences_.push_back(std::string(bits) + ": " + mine + " instead of " + theirs);
    }
    size_t checked_ = 0;
    std::vector<std::string> differences_;
};

}  // namespace

// The values the log's description names, and the bot's own constants.
TEST(FixedText, NamedValues) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.000000"},
        {-0.0, "-0.000000"},
        {1.5, "1.500000"},
        {-0.25, "-0.250000"},
        {-4e-7, "-0.000000"},                           // negative, rounded to zero: keeps its sign
        {0.0078125, "0.007812"},                        // 2^-7, a tie: to the even 2
        {0.0234375, "0.023438"},                        // 3 * 2^-7, a tie: to the even 8
        {static_cast<double>(180.1f), "180.100006"},    // the aim's result with no target
        {static_cast<double>(-180.0f), "-180.000000"},  // a heading at the wrap
        {1000000.0, "1000000.000000"},                  // the aim's cost with no target
        {std::sqrt(63.5), "7.968689"},                  // shot speed
        {9.9999996, "10.000000"},                       // rounding carried into a new digit
        {18446744073709551616.0, "18446744073709551616.000000"},  // 2^64, the first beyond one word
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ours(c.value), c.text);
        EXPECT_EQ(printfs(c.value), c.text);
    }
}

TEST(FixedText, EveryFloatExponent) {
    Sweep sweep;
    const uint32_t mantissas[] = {0, 1, 2, 0x400000, 0x555555, 0x7FFFFE, 0x7FFFFF};
    for (uint32_t exponent = 0; exponent < 255; exponent++) {
        for (uint32_t m : mantissas) sweep.check(fromBits<float>(exponent << 23 | m));
        for (int i = 0; i < 48; i++)
            sweep.check(fromBits<float>(exponent << 23 | static_cast<uint32_t>(nextRandom() & 0x7FFFFF)));
    }
    sweep.expectAgreement();
}

TEST(FixedText, EveryDoubleExponent) {
    Sweep sweep;
    const uint64_t mantissas[] = {0, 1, 2, 1ull << 51, 0x5555555555555ull, 0xFFFFFFFFFFFFEull, 0xFFFFFFFFFFFFFull};
    for (uint64_t exponent = 0; exponent < 2047; exponent++) {
        for (uint64_t m : mantissas) sweep.check(fromBits<double>(exponent << 52 | m));
        for (int i = 0; i < 12; i++)
            sweep.check(fromBits<double>(exponent << 52 | (nextRandom() & 0xFFFFFFFFFFFFFull)));
    }
    sweep.expectAgreement();
}

// Halfway between two six-decimal texts lie exactly the odd multiples of 2^-7: one more
// binary place than 10^-6's factor 2^-6. Each tie goes to the even last digit; the
// neighbours one unit away on either side are no ties.
TEST(FixedText, TiesAtTheSixthDecimal) {
    Sweep sweep;
    for (int bits = 1; bits <= 53; bits++) {
        for (int i = 0; i < 400; i++) {
            const uint64_t odd = (nextRandom() >> (64 - bits)) | 1;
            sweep.around(std::ldexp(static_cast<double>(odd), -7), 1);
            if (bits <= 24) sweep.around(std::ldexp(static_cast<float>(odd), -7), 1);
        }
    }
    // Every tie below 2: 2^-7 to 255 * 2^-7.
    for (int odd = 1; odd < 256; odd += 2) sweep.around(std::ldexp(static_cast<double>(odd), -7), 2);
    sweep.expectAgreement();
}

// Powers of ten, where the integer part gains a digit, and the values that round up to
// them from six decimals below.
TEST(FixedText, AroundPowersOfTen) {
    Sweep sweep;
    for (int p = -7; p <= 308; p++) {
        char text[16];
        std::snprintf(text, sizeof text, "1e%d", p);
        sweep.around(std::strtod(text, nullptr), 6);
        if (p <= 38) sweep.around(std::strtof(text, nullptr), 6);
        if (p >= 0 && p <= 15) {
            // 10^p - 0.0000005, 9...9.9999995: below it the text ends in .999999, above it
            // the carry adds a digit.
            const std::string carry =
                (p == 0 ? std::string("0") : std::string(static_cast<size_t>(p), '9')) + ".9999995";
            sweep.around(std::strtod(carry.c_str(), nullptr), 6);
            if (p <= 6) sweep.around(std::strtof(carry.c_str(), nullptr), 6);
        }
    }
    // The rounding boundaries of the smallest decimal: 0.0000005 and 0.0000015.
    sweep.around(5e-7, 6);
    sweep.around(1.5e-6, 6);
    sweep.around(5e-7f, 6);
    sweep.expectAgreement();
}

TEST(FixedText, Denormals) {
    Sweep sweep;
    sweep.around(DBL_MIN, 4);
    sweep.around(FLT_MIN, 4);
    sweep.around(std::nextafter(0.0, 1.0), 4);
    sweep.around(std::nextafter(0.0f, 1.0f), 4);
    for (int i = 0; i < 2000; i++) {
        sweep.check(fromBits<double>(nextRandom() & 0xFFFFFFFFFFFFFull));
        sweep.check(fromBits<float>(static_cast<uint32_t>(nextRandom() & 0x7FFFFF)));
    }
    sweep.expectAgreement();
}

// The largest values, where the integer part leaves one 64-bit word, and the values
// that are no numbers.
TEST(FixedText, Extremes) {
    Sweep sweep;
    sweep.around(DBL_MAX, 4);
    sweep.around(FLT_MAX, 4);
    for (int p = 52; p <= 66; p++) sweep.around(std::ldexp(1.0, p), 4);
    for (int p = 62; p <= 128; p++) sweep.around(std::ldexp(1.0f, p), 4);
    sweep.check(HUGE_VAL);
    sweep.check(std::nan(""));
    sweep.expectAgreement();
}

TEST(FixedText, RandomValues) {
    Sweep sweep;
    for (int i = 0; i < 100000; i++) {
        const uint64_t bits = nextRandom();
        sweep.check(fromBits<double>(bits));
        // Magnitudes the log sees: from 2^-30 to 2^20.
        sweep.check(fromBits<double>((bits & 0x800FFFFFFFFFFFFFull) | (1023 + nextRandom() % 51 - 30) << 52));
        sweep.check(fromBits<float>(static_cast<uint32_t>(bits >> 32)));
        sweep.check(
            fromBits<float>(static_cast<uint32_t>((bits & 0x807FFFFF) | (127 + nextRandom() % 51 - 30) << 23)));
    }
    sweep.expectAgreement();
}
