// frame_step_bench.cpp: the cost of the bots' per-frame steps (interpreter, tracking,
// danger, aim, key choice and, when on, the display log) on recorded frames: the seed
// bot's (FrameStep/...) and beside it the ace's (AceFrameStep/...).
//
// Scenes are windows of consecutive frames cut from the committed recordings: the
// quietest, a middling and the densest frame that show the ship, and the densest with
// the saucer beside it, each with the frames
// that lead up to it. Every benchmark iteration restores the loop as it stood before the
// window and plays the window, so tracking sees real frame-to-frame motion instead of a
// frame repeated. The copy of the loop is part of the time (a few ns per frame).
//
//     build-bench/bench/bench_frame_step [--benchmark_filter=Dense]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "replay/replay.h"
#include "screen/vector_list.h"

namespace {

constexpr uint32_t SCENE_FRAMES = 32;  // frames per window; the chosen frame is the last

struct Scene {
    std::string label;                 // what the chosen frame shows
    std::vector<FrameDatagram> frames; // the window
    uint32_t firstIndex = 0;           // index of the window's first frame in its recording
    BotLoop before;                    // the loop just before the window
    int32_t headingBefore = 0;
    AceLoop aceBefore;                 // the ace's loop just before the window
};

struct Density {
    int asteroids = 0, shots = 0;
    bool ufo = false, ship = false;
    // Asteroids count most; the saucer and shots break ties.
    int rank() const { return asteroids * 64 + (ufo ? 32 : 0) + shots; }
};

Density densityOf(const FrameDatagram& frame) {
    static GameState scratch;
    parseVectorList(scratch, frame.vectorRam);
    return {scratch.asteroidCount, scratch.shotCount, scratch.ufoPresent != 0, scratch.shipPresent != 0};
}

std::string describe(const Density& d) {
    char text[96];
    std::snprintf(text, sizeof text, "%d asteroids%s, %d shots", d.asteroids, d.ufo ? ", saucer" : "", d.shots);
    return text;
}

std::FILE* nullStream() {
    static std::FILE* const stream = std::fopen("/dev/null", "w");
    return stream;
}

// Replays `game` up to the window that ends on frame `last`, and keeps the window.
Scene cutScene(const Recording& game, uint32_t last, const Density& d) {
    Scene scene;
    scene.firstIndex = last + 1 >= SCENE_FRAMES ? last + 1 - SCENE_FRAMES : 0;
    scene.label = game.name + ": " + describe(d);
    resetBotLoop(scene.before, false, nullStream());
    FrameDatagram frame;
    for (uint32_t i = 0; i < scene.firstIndex; i++) {
        frame = game.frames[i];
        replayIteration(scene.before, frame, i);
    }
    scene.headingBefore = headingIndex;
    resetAceLoop(scene.aceBefore, false, nullStream());
    for (uint32_t i = 0; i < scene.firstIndex; i++) {
        frame = game.frames[i];
        replayIteration(scene.aceBefore, frame, i);
    }
    scene.frames.assign(game.frames.begin() + scene.firstIndex, game.frames.begin() + last + 1);
    return scene;
}

struct Candidate {
    const Recording* game;
    uint32_t index;
    Density density;
};

// Frames with the ship on screen and a full window before them, ordered by density.
std::vector<Candidate> candidates(const std::vector<Recording>& games) {
    std::vector<Candidate> all;
    for (const Recording& game : games)
        for (uint32_t i = SCENE_FRAMES - 1; i < game.frames.size(); i++) {
            const Density d = densityOf(game.frames[i]);
            if (d.ship) all.push_back({&game, i, d});
        }
    std::stable_sort(all.begin(), all.end(),
                     [](const Candidate& a, const Candidate& b) { return a.density.rank() < b.density.rank(); });
    return all;
}

void playScene(benchmark::State& state, const Scene* scene, bool log) {
    BotLoop loop;
    std::vector<FrameDatagram> frames = scene->frames;
    for (auto _ : state) {
        loop = scene->before;
        resetDisplayLog(loop.log, log, nullStream());
        headingIndex = scene->headingBefore;
        for (uint32_t j = 0; j < frames.size(); j++) replayIteration(loop, frames[j], scene->firstIndex + j);
        benchmark::DoNotOptimize(loop.keys);
        benchmark::ClobberMemory();
    }
    const double perIteration = static_cast<double>(frames.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frames.size()));
    state.counters["per_frame"] = benchmark::Counter(
        perIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(scene->label);
}

void playAceScene(benchmark::State& state, const Scene* scene, bool log) {
    static AceLoop loop;
    std::vector<FrameDatagram> frames = scene->frames;
    for (auto _ : state) {
        loop = scene->aceBefore;
        resetDisplayLog(loop.log, log, nullStream());
        for (uint32_t j = 0; j < frames.size(); j++) replayIteration(loop, frames[j], scene->firstIndex + j);
        benchmark::DoNotOptimize(loop.keys);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frames.size()));
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(frames.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(scene->label);
}

// A whole recording from a fresh loop: the average over every kind of frame in a game.
void playRecording(benchmark::State& state, const Recording* game, bool log) {
    BotLoop loop;
    std::vector<FrameDatagram> frames = game->frames;
    for (auto _ : state) {
        resetBotLoop(loop, log, nullStream());
        for (uint32_t j = 0; j < frames.size(); j++) replayIteration(loop, frames[j], j);
        benchmark::DoNotOptimize(loop.keys);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frames.size()));
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(frames.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(game->name + ": " + std::to_string(frames.size()) + " frames");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    static std::vector<Recording> games;
    std::string error;
    if (!loadRecordingDir(ASTRO_RECORDINGS_DIR, games, error)) {
        std::fprintf(stderr, "bench_frame_step: %s\n", error.c_str());
        return 2;
    }
    const std::vector<Candidate> all = candidates(games);
    if (all.empty()) {
        std::fprintf(stderr, "bench_frame_step: no frame with the ship in the recordings\n");
        return 2;
    }
    // The densest screen that shows the saucer too (its tracking and aim add work).
    Candidate saucer = all.back();
    for (const Candidate& c : all)
        if (c.density.ufo) saucer = c;
    static std::vector<Scene> scenes;
    const Candidate picks[] = {all.front(), all[all.size() / 2], all.back(), saucer};
    const char* const names[] = {"Quiet", "Middling", "Densest", "DensestWithSaucer"};
    constexpr int SCENES = sizeof picks / sizeof picks[0];
    scenes.reserve(SCENES);
    for (const Candidate& c : picks) scenes.push_back(cutScene(*c.game, c.index, c.density));

    for (int i = 0; i < SCENES; i++) {
        benchmark::RegisterBenchmark((std::string("FrameStep/") + names[i] + "/log_off").c_str(), playScene,
                                     &scenes[i], false);
        benchmark::RegisterBenchmark((std::string("FrameStep/") + names[i] + "/log_on").c_str(), playScene,
                                     &scenes[i], true);
        benchmark::RegisterBenchmark((std::string("AceFrameStep/") + names[i] + "/log_off").c_str(), playAceScene,
                                     &scenes[i], false);
        benchmark::RegisterBenchmark((std::string("AceFrameStep/") + names[i] + "/log_on").c_str(), playAceScene,
                                     &scenes[i], true);
    }
    for (const Recording& game : games) {
        benchmark::RegisterBenchmark(("Recording/" + game.name + "/log_off").c_str(), playRecording, &game, false);
        benchmark::RegisterBenchmark(("Recording/" + game.name + "/log_on").c_str(), playRecording, &game, true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
