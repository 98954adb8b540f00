// replay.h: recorded games fed through the bot's real per-frame step.
//
//     std::vector<Recording> games;
//     loadRecordingDir(ASTRO_RECORDINGS_DIR, games, error);
//     const ReplaySummary s = signRecordings(games);   // s.signature, s.frames
//     signRecordingDir(dir, s, error);                 // the same, reading as it plays
//
// The signature's replay stands in for a faultless lock-step server: frame i of a
// recording carries frame number i + 1 and echoes the bot's last ping, whatever the live
// game's numbers were, so a recording cut from the middle of a game plays as cleanly as
// a whole one. replayAsRecorded plays the datagrams as they went out instead, and checks
// the bot's keys against the answers recorded beside them (asteroids-replay).
// Shared by asteroids-replay, asteroids-bench, the benchmarks and the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "link/frame_loop.h"
#include "link/wire.h"

namespace server {
class RecordReader;
}

struct Recording {
    std::string name;  // file name without the folder
    std::vector<FrameDatagram> frames;
};

// Reads one file written by `asteroids-sim --record`, plain or gzip-compressed. On failure
// returns false and says why in `error`, naming the file; of a recording that is cut off
// or damaged, `out` keeps the whole frames before the fault.
bool loadRecording(const std::string& path, Recording& out, std::string& error);

// Every recording in `dir` (files ending in RECORDING_SUFFIX), sorted by name so that
// the signature does not depend on the order the file system lists them in. Fails on
// the first file that loadRecording fails on.
bool loadRecordingDir(const std::string& dir, std::vector<Recording>& out, std::string& error);

extern const char* const RECORDING_SUFFIX;

// 64-bit FNV-1a, fed byte by byte, so the result does not depend on how a stream
// happens to be cut into writes.
struct Fnv1a {
    uint64_t value = 0xcbf29ce484222325ull;
    void add(const void* data, size_t size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; i++) value = (value ^ bytes[i]) * 0x100000001b3ull;
    }
    void add(uint8_t byte) { add(&byte, 1); }
};

// The 32 bits that are printed and committed: both halves folded together.
inline uint32_t foldSignature(uint64_t hash) { return static_cast<uint32_t>(hash ^ (hash >> 32)); }

// The committed value: the first "0x..." in the file at `path`.
bool readSignatureFile(const std::string& path, uint32_t& value);

// Frame `index` of a replay as the lock-step server would send it to `loop`.
inline void stampFrame(FrameDatagram& frame, const BotLoop& loop, uint32_t index) {
    frame.frameNo = static_cast<uint8_t>(index + 1u);
    frame.pingEcho = loop.pingCounter;
}

// One iteration as runBot does it, with the frame stamped as sent in step.
inline void replayIteration(BotLoop& loop, FrameDatagram& frame, uint32_t index) {
    beginIteration(loop);
    stampFrame(frame, loop, index);
    playFrame(loop, frame);
}

struct ReplaySummary {
    uint64_t frames = 0;
    uint32_t signature = 0;
    double seconds = 0;  // wall time of the replay, for the frame rate
};

// Plays every recording from a fresh loop with logging on into a hash, twice: once in
// step, once with every LOSSY_GAP-th frame left out, so that the lost-frame report and
// the turns it counts are part of the behaviour too. After each frame its log block and
// then its key byte go into the hash, so log lines and keys interleave in the order the
// bot produced them.
constexpr uint32_t LOSSY_GAP = 61;
ReplaySummary signRecordings(const std::vector<Recording>& games);

// The same signature of every recording in `dir` (as loadRecordingDir finds them), each
// read as it plays, once per pass: at most STREAM_FRAMES frames are held at a time,
// however large the files. Fails on the first file that loadRecording would fail on,
// with its message; `seconds` counts the bot's time only, as signRecordings' does.
constexpr size_t STREAM_FRAMES = 4096;
bool signRecordingDir(const std::string& dir, ReplaySummary& out, std::string& error);

// What replayAsRecorded saw: frames played, and of the recorded answers (the first 'K'
// record after a frame, before the next, that carries the frame's number) those compared
// and those that differ from the keys the bot decided.
struct AnswerCheck {
    uint64_t frames = 0, compared = 0, differing = 0;
    uint32_t firstDifference = 0;  // game frame of the first answer that differs
};

// Plays every 'F' record left in `reader` as it went out (frame number and ping echo as
// recorded), one iteration each from `loop` as it stands, and prints "frame N keys XX"
// per frame to `keys` (after the frame's display log, when the loop logs to the same
// stream). Stops where the reader stops: reader.end() tells whether the file was whole.
AnswerCheck replayAsRecorded(server::RecordReader& reader, BotLoop& loop, std::FILE* keys);
