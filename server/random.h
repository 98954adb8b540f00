// random.h: the game servers' random numbers. One generator per concern (the simulated
// game, the server's faults), each seeded from --seed, so that faults never change the
// game's dice.
#pragma once

#include <cstdint>

namespace server {

struct Rng {
    uint64_t state;

    explicit Rng(uint64_t seed = 1) { reseed(seed); }

    // The seed goes through the generator's mixing function first: started from the seed
    // itself, seed N + 1 would replay seed N's stream one draw later, and games of nearby
    // seeds would not be independent samples.
    void reseed(uint64_t seed) { state = mix(seed + 0x2545F4914F6CDD1Dull); }

    // splitmix64: small, fast, and the same sequence on every platform.
    uint32_t next() { return static_cast<uint32_t>(mix(state += 0x9E3779B97F4A7C15ull) >> 32); }

    static uint64_t mix(uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in lo..hi, both included.
    int range(int lo, int hi) {
        const uint32_t span = static_cast<uint32_t>(hi - lo) + 1u;
        return lo + static_cast<int>(next() % span);
    }

    // True with probability p (0..1).
    bool chance(double p) { return static_cast<double>(next()) < p * 4294967296.0; }
};

}  // namespace server
