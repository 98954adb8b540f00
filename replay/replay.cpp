// replay.cpp: reading recordings and playing them through the frame loop.
//
// A recording is the game servers' file (server/record.h), committed gzip-compressed:
// display lists are mostly zeros behind their HALT, so a frame shrinks to a small
// fraction.
#include "replay/replay.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "server/record.h"

// Streams the frames of recordings in batches and feeds them to the bot's loop, either to sign a
// set of games or to check recorded answers. readFrames is the common path for loading and
// signing: it hands batches to a callback and reports a bad file only after the good frames before
// it have been delivered. Signer carries the loop and the frame index from batch to batch, so
// batch size has no effect on the signature. replayAsRecorded reads the entries itself, because it
// needs the key records that readFrames skips.
const char* const RECORDING_SUFFIX = ".rec.gz";

namespace {

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // A name shorter than the suffix must stop at the first test, as the unsigned subtraction
    // would wrap.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The frames of the recording at `path`, `batch` at a time (up to its capacity), each
// batch handed to `take` as it is read; false, saying why, unless the file is whole and
// holds a frame.
template <typename Take>
bool readFrames(const std::string& path, std::vector<FrameDatagram>& batch, Take take, std::string& error) {
    server::RecordReader reader(path);
    server::RecordEntry entry;
    uint64_t frames = 0;
    batch.clear();
    while (reader.next(entry)) {
        if (entry.kind != 'F') continue;
        batch.emplace_back();
        std::memcpy(&batch.back(), entry.data, FRAME_DATAGRAM_BYTES);
        frames++;
        // The caller sets the batch size with reserve, and clear keeps that capacity. With room
        // for 4, a file of 10 frames arrives as 4, 4 and 2, the last through the call after the
        // loop.
        if (batch.size() < batch.capacity()) continue;
        take(batch);
        batch.clear();
    }
    if (!batch.empty()) take(batch);
    // By now `take` has had every frame before the fault, so a caller that gets false must discard
    // what it built from them.
    if (reader.end() != server::RecordEnd::Whole) {
        error = reader.fault();
        return false;
    }
    if (frames == 0) {
        error = path + ": holds no frame";
        return false;
    }
    return true;
}

// The recordings in `dir`, sorted by name.
bool listRecordings(const std::string& dir, std::vector<std::string>& names, std::string& error) {
    std::error_code failure;
    // With an error code the iterator reports failure instead of throwing. A failure part way ends
    // the loop too, and the check below then refuses the incomplete list.
    for (std::filesystem::directory_iterator it(dir, failure), end; !failure && it != end; it.increment(failure)) {
        const std::string name = it->path().filename().string();
        // Names are appended, so the caller passes an empty vector.
        if (endsWith(name, RECORDING_SUFFIX)) names.push_back(name);
    }
    if (failure) {
        error = dir + ": cannot list the folder (" + failure.message() + ")";
        return false;
    }
    // Directory order is unspecified, while the signature depends on the order of the games.
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        error = dir + ": no recording (*" + RECORDING_SUFFIX + ")";
        return false;
    }
    return true;
}

// The signature's two passes, fed one game at a time: the bot's loop, the hash and the
// count of frames played.
class Signer {
public:
    explicit Signer(uint32_t gap) : gap_(gap) {}
    // Must run before the first batch of each game: it clears what the bot carried over from the
    // previous game and restarts the gap pattern at frame 0.
    void startGame() {
        resetBotLoop(loop_, true, nullptr);  // each frame's block stays in loop.log
        index_ = 0;
    }
    // The game's next recorded frames, in order.
    void play(const FrameDatagram* frames, size_t count, Fnv1a& hash, ReplaySummary& summary) {
        for (size_t k = 0; k < count; k++) {
            // The index advances for dropped frames as well and lives across calls. With a gap of
            // 5 and batches of 4, frame 4 is the first of the second batch and is still the one
            // left out.
            const uint32_t i = index_++;
            if (gap_ != 0 && i % gap_ == gap_ - 1) continue;  // never sent
            frame_ = frames[k];
            replayIteration(loop_, frame_, i);
            hash.add(loop_.log.block, loop_.log.written);
            hash.add(loop_.keys.keys);
            summary.frames++;
        }
    }

private:
    BotLoop loop_;
    FrameDatagram frame_;
    uint32_t gap_;
    uint32_t index_ = 0;
};

// One hash runs through both passes in this order, so reordering or adding a pass changes the
// signature.
constexpr uint32_t PASSES[] = {0u, LOSSY_GAP};  // the frame gap of each pass

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

bool loadRecording(const std::string& path, Recording& out, std::string& error) {
    out.name = std::filesystem::path(path).filename().string();
    out.frames.clear();
    std::vector<FrameDatagram> batch;
    batch.reserve(STREAM_FRAMES);
    // Frames are appended batch by batch; on failure `out` keeps those read before the fault.
    return readFrames(
        path, batch,
        [&](const std::vector<FrameDatagram>& b) { out.frames.insert(out.frames.end(), b.begin(), b.end()); },
        error);
}

bool loadRecordingDir(const std::string& dir, std::vector<Recording>& out, std::string& error) {
    out.clear();
    std::vector<std::string> names;
    if (!listRecordings(dir, names, error)) return false;
    for (const std::string& name : names) {
        out.emplace_back();
        if (!loadRecording(dir + "/" + name, out.back(), error)) return false;
    }
    return true;
}

bool readSignatureFile(const std::string& path, uint32_t& value) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    char text[256] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    const char* hex = std::strstr(text, "0x");
    if (!hex) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(hex, &end, 16);
    if (end == hex + 2) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// Must feed the hash exactly as signRecordingDir does, with the same passes, game order and
// Signer, for the two to agree on the same recordings. The time here covers the whole run, as the
// frames are already in memory.
ReplaySummary signRecordings(const std::vector<Recording>& games) {
    ReplaySummary summary;
    Fnv1a hash;
    const auto start = std::chrono::steady_clock::now();
    for (const uint32_t gap : PASSES) {
        Signer signer(gap);
        for (const Recording& game : games) {
            signer.startGame();
            signer.play(game.frames.data(), game.frames.size(), hash, summary);
        }
    }
    summary.seconds = secondsSince(start);
    summary.signature = foldSignature(hash.value);
    return summary;
}

// Reads each file once per pass, so that one batch of frames is held at a time rather than whole
// games. Only the play calls are timed, which keeps reading and decompression out of `seconds`. On
// failure `out` may hold partial counts, but its signature has not been set.
bool signRecordingDir(const std::string& dir, ReplaySummary& out, std::string& error) {
    out = ReplaySummary{};
    std::vector<std::string> names;
    if (!listRecordings(dir, names, error)) return false;
    Fnv1a hash;
    std::vector<FrameDatagram> batch;
    batch.reserve(STREAM_FRAMES);
    for (const uint32_t gap : PASSES) {
        Signer signer(gap);
        for (const std::string& name : names) {
            signer.startGame();
            const auto play = [&](const std::vector<FrameDatagram>& frames) {
                const auto start = std::chrono::steady_clock::now();
                signer.play(frames.data(), frames.size(), hash, out);
                out.seconds += secondsSince(start);
            };
            if (!readFrames(dir + "/" + name, batch, play, error)) return false;
        }
    }
    out.signature = foldSignature(hash.value);
    return true;
}

// Expects a loop the caller has already reset. A frame's keys wait as pending until a key record
// with the same frame number arrives; a following frame replaces them uncompared. How the file
// ended is left for the caller to ask the reader.
AnswerCheck replayAsRecorded(server::RecordReader& reader, BotLoop& loop, std::FILE* keys) {
    AnswerCheck check;
    server::RecordEntry entry;
    FrameDatagram frame;
    bool pending = false;  // keys decided for the last frame, not yet compared
    uint32_t pendingFrame = 0;
    uint8_t pendingKeys = 0;
    while (reader.next(entry)) {
        if (entry.kind == 'F') {
            std::memcpy(&frame, entry.data, sizeof frame);
            beginIteration(loop);
            playFrame(loop, frame);
            std::fprintf(keys, "frame %u keys %02x\n", entry.frame, loop.keys.keys);
            check.frames++;
            pending = true;
            pendingFrame = entry.frame;
            pendingKeys = loop.keys.keys;
        } else if (pending && entry.frame == pendingFrame) {
            KeyDatagram answer;
            std::memcpy(&answer, entry.data, sizeof answer);
            check.compared++;
            // The increment runs only when the keys differ, and its old value is 0 just once, so
            // firstDifference keeps the earliest mismatch.
            if (answer.keys != pendingKeys && check.differing++ == 0) check.firstDifference = entry.frame;
            pending = false;
        }
    }
    return check;
}
