// replay.cpp: reading recordings and playing them through the frame loop.
//
// A recording is the simulator's file (header "ASIMREC1", then 'F' frame and 'K' key
// records), committed gzip-compressed: display lists are mostly zeros behind their
// HALT, so a frame shrinks to a small fraction. zlib reads plain files as well.
#include "replay.h"

#include <dirent.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "sim/record.h"

// Loads recordings, gzip or plain, into memory as lists of frames and reduces a set of them to one
// signature. The simulator's reader wants a stdio stream, so decompression is slipped in
// underneath it, and only the frame records it yields are kept. signRecordings then plays the
// loaded frames through the bot's loop and hashes what the loop logs and decides, which makes the
// order of the games part of the result. The loaders return false with a reason in `error`.
const char* const RECORDING_SUFFIX = ".rec.gz";

namespace {

// Reads a gzip file (or a plain one) through zlib as a stdio stream, so that the
// simulator's own reader parses it.
std::FILE* openDecompressing(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return nullptr;
    cookie_io_functions_t io{};
    // The results of gzread already fit this hook: a byte count, 0 at the end of the file and -1
    // on an error pass through unchanged.
    io.read = [](void* cookie, char* to, size_t size) -> ssize_t {
        return gzread(static_cast<gzFile>(cookie), to, static_cast<unsigned>(size));
    };
    io.close = [](void* cookie) { return gzclose(static_cast<gzFile>(cookie)) == Z_OK ? 0 : -1; };
    std::FILE* stream = fopencookie(file, "rb", io);
    // Closing the stream closes the gzFile through the hook above. Without a stream that hook
    // never runs, so the file is closed here.
    if (!stream) gzclose(file);
    return stream;
}

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The length test comes first because the subtraction is unsigned: "a.rec.gz" has 8 characters
    // and the suffix 7, so the comparison starts at 1, while a shorter name would wrap round.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

}  // namespace

bool loadRecording(const std::string& path, Recording& out, std::string& error) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path becomes
    // the name.
    out.name = path.substr(path.find_last_of('/') + 1);
    out.frames.clear();
    std::FILE* stream = openDecompressing(path);
    if (!stream) {
        error = path + ": cannot open";
        return false;
    }
    sim::RecordReader reader(stream);
    if (!reader.ok()) {
        error = path + ": not a recording";
        return false;
    }
    sim::RecordEntry entry;
    while (reader.next(entry)) {
        if (entry.kind != 'F') continue;
        out.frames.emplace_back();
        std::memcpy(&out.frames.back(), entry.data, FRAME_DATAGRAM_BYTES);
    }
    // The loop ends the same way at a clean end and at damage, hence the question afterwards. The
    // frames read before the damage stay in `out`.
    if (reader.damaged()) {
        error = path + ": damaged record after frame " + std::to_string(out.frames.size());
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
    DIR* d = opendir(dir.c_str());
    if (!d) {
        error = dir + ": cannot open the folder";
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(d))
        if (endsWith(e->d_name, RECORDING_SUFFIX)) names.emplace_back(e->d_name);
    closedir(d);
    // readdir promises no order, and the signature depends on the order of the games.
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

// The first "0x" within the first 255 bytes counts, so other text may stand before it. `value` is
// written only on success.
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

ReplaySummary signRecordings(const std::vector<Recording>& games) {
    ReplaySummary summary;
    Fnv1a hash;
    BotLoop loop;
    FrameDatagram frame;
    const auto start = std::chrono::steady_clock::now();
    for (const uint32_t gap : {0u, LOSSY_GAP}) {
        for (const Recording& game : games) {
            resetBotLoop(loop, true, nullptr);  // each frame's block stays in loop.log
            for (uint32_t i = 0; i < game.frames.size(); i++) {
                // The index counts dropped frames too: with a gap of 5, frames 4, 9 and 14 are
                // left out and the next one keeps its recorded number. The test for 0 avoids a
                // division by zero in the pass without loss.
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
