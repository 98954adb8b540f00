// bench_screen.cpp: speed of reading one frame's display list.
//
//     build/bench/bench_screen
//
// The dense frame is what the game draws in a busy moment: 8 shots, the saucer, the ship
// with its flame, 26 asteroids, two explosions, the copyright, scores and reserve ships,
// each object with its LABS and spot kill, as the game writes them.
#include <benchmark/benchmark.h>

#include "screen/vector_list.h"
#include "tools/list_builder.h"

namespace {

// A zero-length dark vector after a LABS: opcode chosen so that the scale adds up to 7.
ListBuilder& spotKill(ListBuilder& list, int sf) { return list.vctr(0, 0, 0, (7 - sf) & 0xF); }

ListBuilder denseFrame() {
    ListBuilder list(0xE201);
    // Shots: six of the ship's, two of the saucer's.
    for (int i = 0; i < 8; i++) {
        const int sf = i % 2 ? 14 : (i % 4 == 2 ? 15 : 0);
        spotKill(list.labs(100 + 97 * i, 700 - 61 * i, sf), sf).dot();
    }
    spotKill(list.labs(830, 140, 15), 15).jsrl(SHAPE_UFO);

    // The ship at heading 0 with its thrust flame: dark move, outline, flame.
    spotKill(list.labs(512, 384, 14), 14).vctr(-768, -512, 0, 4);
    list.svec(0x0C2).vctr(-512, 512, 12, 5).shipStroke(768, -256).shipStroke(-768, -256).svec(0x0CB);
    list.vctr(-512, 256, 12, 5).vctr(512, 256, 12, 5);

    const int shapes[] = {SHAPE_ASTEROID_1, SHAPE_ASTEROID_2, SHAPE_ASTEROID_3, SHAPE_ASTEROID_4};
    const int sizes[] = {0, 15, 14};
    for (int i = 0; i < 26; i++) {
        const int sf = sizes[i % 3];
        spotKill(list.labs((37 * i * i + 11) % 1024, (53 * i + 200) % 768, sf), sf).jsrl(shapes[i % 4]);
    }
    // Two explosions: dark zero vectors and a shrapnel pattern.
    list.labs(300, 300, 12).vctr(0, 0, 0, 7).vctr(0, 0, 0, 7).jsrl(0x896);
    list.labs(640, 520, 15).vctr(0, 0, 0, 7).jsrl(0x8D0);

    // Copyright, score 12340, reserve ships, high score, player two's empty score, park.
    list.jsrl(0x852);
    list.labs(100, 876, 1).vctr(0, 0, 0, 7).jsrl(0xB2E).jsrl(0xB32).jsrl(0xB3A).jsrl(0xB41).jsrl(0xADD);
    list.labs(160, 852, 14).jsrl(0xA6D).jsrl(0xA6D).jsrl(0xA6D);
    list.labs(480, 876, 0).vctr(0, 0, 0, 5).jsrl(0xB4F).jsrl(0xB56).jsrl(0xB5B).jsrl(0xB63).jsrl(0xADD);
    list.labs(768, 876, 1).vctr(0, 0, 0, 5).labs(508, 508, 1).word(0xB0B0);
    return list;
}

void BM_ParseDenseFrame(benchmark::State& bench) {
    const ListBuilder list = denseFrame();
    GameState state{};
    for (auto _ : bench) {
        parseVectorList(state, list.bytes());
        benchmark::DoNotOptimize(state);
        benchmark::ClobberMemory();
    }
    if (state.asteroidCount != 26 || state.shotCount != 8 || !state.shipPresent || !state.ufoPresent) {
        bench.SkipWithError("the dense frame did not read as 26 asteroids, 8 shots, ship and saucer");
    }
    bench.counters["words"] = list.wordCount();
}
BENCHMARK(BM_ParseDenseFrame);

// The longest walk: no stop, every word a one-word instruction.
void BM_ParseFullListWithoutStop(benchmark::State& bench) {
    ListBuilder list;
    list.svecUntil(ListBuilder::WORDS);
    GameState state{};
    for (auto _ : bench) {
        parseVectorList(state, list.bytes());
        benchmark::DoNotOptimize(state);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ParseFullListWithoutStop);

}  // namespace
