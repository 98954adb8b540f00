// fixed_text.cpp: %f text of a double by integer arithmetic.
//
// A finite double is m * 2^e with an integer m below 2^53. With e < 0 its integer part
// is m >> -e and its fraction f / 2^-e; the six decimals are f * 10^6 / 2^-e, rounded
// half to even on the bits shifted out, a carry going into the integer part. The
// product takes up to 73 bits and is held as two 64-bit words. With e >= 0 the value is
// an integer: up to 2^64 in one word, beyond that (2^64 to 2^1024) in 32-bit limbs that
// are divided by 10^9 for nine digits at a time.
#include "log/fixed_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t SCALE = 1000000;  // 10^6: six decimals

// "00" to "99", two characters each.
constexpr char PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* writePair(char* out, uint32_t n) {
    std::memcpy(out, PAIRS + 2 * n, 2);
    return out + 2;
}

char* writeUnsigned(char* out, uint64_t n) {
    if (n < 10) {
        *out = static_cast<char>('0' + n);
        return out + 1;
    }
    if (n < 100) return writePair(out, static_cast<uint32_t>(n));
    int length = 3;
    for (uint64_t limit = 1000; length < 20 && n >= limit; limit *= 10) length++;
    char* p = out + length;
    while (n >= 100) {
        p -= 2;
        writePair(p, static_cast<uint32_t>(n % 100));
        n /= 100;
    }
    if (n >= 10) {
        writePair(p - 2, static_cast<uint32_t>(n));
    } else {
        p[-1] = static_cast<char>('0' + n);
    }
    return out + length;
}

// The point and six decimals of `decimals`, below 10^6.
char* writeDecimals(char* out, uint32_t decimals) {
    *out++ = '.';
    out = writePair(out, decimals / 10000);
    out = writePair(out, decimals / 100 % 100);
    return writePair(out, decimals % 100);
}

// m * 2^e for e from 12 to 971: an integer of up to 1024 bits.
char* writeLargeInteger(char* out, uint64_t m, int e) {
    constexpr int LIMBS = 1024 / 32;
    uint32_t limbs[LIMBS] = {};  // least significant first
    const int word = e / 32, shift = e % 32;
    const uint64_t low = m << shift;               // bits 0..63 of m << shift
    const uint64_t high = m >> 1 >> (63 - shift);  // the bits above, none when shift is 0
    limbs[word] = static_cast<uint32_t>(low);
    limbs[word + 1] = static_cast<uint32_t>(low >> 32);
    if (word + 2 < LIMBS) limbs[word + 2] = static_cast<uint32_t>(high);
    int top = LIMBS;
    while (limbs[top - 1] == 0) top--;

    // Nine digits at a time from the least significant end.
    constexpr uint32_t CHUNK = 1000000000;
    uint32_t chunks[(309 + 8) / 9];
    int count = 0;
    while (top > 0) {
        uint64_t rest = 0;
        for (int i = top - 1; i >= 0; i--) {
            const uint64_t current = rest << 32 | limbs[i];
            limbs[i] = static_cast<uint32_t>(current / CHUNK);
            rest = current % CHUNK;
        }
        chunks[count++] = static_cast<uint32_t>(rest);
        while (top > 0 && limbs[top - 1] == 0) top--;
    }
    out = writeUnsigned(out, chunks[--count]);
    while (count > 0) {
        uint32_t chunk = chunks[--count];
        for (int i = 8; i >= 0; i--) {
            out[i] = static_cast<char>('0' + chunk % 10);
            chunk /= 10;
        }
        out += 9;
    }
    return out;
}

// f / 2^k to six decimals, rounded half to even, for 0 <= f < 2^k and f < 2^53. The
// result is at most 10^6, which the caller carries into the integer part.
uint32_t roundedDecimals(uint64_t f, int k) {
    // f * 10^6 as hi:lo, from the two 32-bit halves of f.
    const uint64_t upper = (f >> 32) * SCALE;
    const uint64_t lower = (f & 0xFFFFFFFFu) * SCALE;
    const uint64_t lo = lower + (upper << 32);
    const uint64_t hi = (upper >> 32) + (lo < lower ? 1 : 0);

    // The quotient by 2^k, the first bit below it, and whether any bit below that is set.
    uint64_t quotient, half, beyond;
    if (k < 64) {
        quotient = lo >> k | hi << (64 - k);
        half = lo >> (k - 1) & 1;
        beyond = lo & ((uint64_t{1} << (k - 1)) - 1);
    } else if (k == 64) {
        quotient = hi;
        half = lo >> 63;
        beyond = lo << 1;
    } else if (k < 128) {
        quotient = hi >> (k - 64);
        half = hi >> (k - 65) & 1;
        beyond = lo | (hi & ((uint64_t{1} << (k - 65)) - 1));
    } else {
        return 0;  // the product is below 2^73, far below half of 2^k
    }
    return static_cast<uint32_t>(quotient + (half & ((beyond != 0) | quotient)));
}

}  // namespace

char* writeFixed(char* out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>(bits >> 52 & 0x7FF);
    if (biased == 0x7FF) {
        // Infinities and NaN: the library's own spelling, which differs between platforms.
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%f", v);
        const size_t length = n > 0 ? static_cast<size_t>(n) : 0;
        std::memcpy(out, text, length);
        return out + length;
    }
    // The sign without a branch: signs come in no pattern a predictor could learn.
    *out = '-';
    out += bits >> 63;
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t m = biased == 0 ? fraction : fraction | uint64_t{1} << 52;
    const int e = biased == 0 ? -1074 : biased - 1075;

    if (e >= 0) {
        out = e < 12 ? writeUnsigned(out, m << e) : writeLargeInteger(out, m, e);
        return writeDecimals(out, 0);
    }
    const int k = -e;
    uint64_t integer = 0, f = m;
    if (k < 64) {
        integer = m >> k;
        f = m & ((uint64_t{1} << k) - 1);
    }
    uint32_t decimals = roundedDecimals(f, k);
    if (decimals == SCALE) {
        decimals = 0;
        integer++;
    }
    out = writeUnsigned(out, integer);
    return writeDecimals(out, decimals);
}
