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

const char* const RECORDING_SUFFIX = ".rec.gz";

namespace {

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

}  // namespace

bool loadRecording(const std::string& path, Recording& out, std::string& error) {
    out.name = std::filesystem::path(path).filename().string();
    out.frames.clear();
    server::RecordReader reader(path);
    server::RecordEntry entry;
    while (reader.next(entry)) {
        if (entry.kind != 'F') continue;
        out.frames.emplace_back();
        std::memcpy(&out.frames.back(), entry.data, FRAME_DATAGRAM_BYTES);
    }
    if (reader.end() != server::RecordEnd::Whole) {
        error = reader.fault();
        return false;
    }
    if (out.frames.empty()) {
        error = path + ": holds no frame";
        return false;
    }
    return true;
}

bool loadRecordingDir(const std::string& dir, std::vector<Recording>& out, std::string& error) {
    out.clear();
    std::error_code failure;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(dir, failure), end; !failure && it != end; it.increment(failure)) {
        const std::string name = it->path().filename().string();
        if (endsWith(name, RECORDING_SUFFIX)) names.push_back(name);
    }
    if (failure) {
        error = dir + ": cannot list the folder (" + failure.message() + ")";
        return false;
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        error = dir + ": no recording (*" + RECORDING_SUFFIX + ")";
        return false;
    }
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

namespace {

// Every recording from a fresh loop, in step and then with every LOSSY_GAP-th frame left
// out; after each frame its log block and then its key byte go into the hash.
template <typename Loop, typename Reset>
ReplaySummary sign(const std::vector<Recording>& games, Loop& loop, Reset reset) {
    ReplaySummary summary;
    Fnv1a hash;
    FrameDatagram frame;
    const auto start = std::chrono::steady_clock::now();
    for (const uint32_t gap : {0u, LOSSY_GAP}) {
        for (const Recording& game : games) {
            reset(loop);  // logging on, each frame's block stays in loop.log
            for (uint32_t i = 0; i < game.frames.size(); i++) {
                if (gap != 0 && i % gap == gap - 1) continue;  // never sent
                frame = game.frames[i];
                replayIteration(loop, frame, i);
                hash.add(loop.log.block, loop.log.written);
                hash.add(loop.keys.keys);
                summary.frames++;
            }
        }
    }
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    summary.signature = foldSignature(hash.value);
    return summary;
}

}  // namespace

ReplaySummary signRecordings(const std::vector<Recording>& games) {
    BotLoop loop;
    return sign(games, loop, [](BotLoop& l) { resetBotLoop(l, true, nullptr); });
}

ReplaySummary signAceRecordings(const std::vector<Recording>& games) {
    static AceLoop loop;  // too large for the stack
    return sign(games, loop, [](AceLoop& l) { resetAceLoop(l, true, nullptr); });
}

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
            if (answer.keys != pendingKeys && check.differing++ == 0) check.firstDifference = entry.frame;
            pending = false;
        }
    }
    return check;
}
