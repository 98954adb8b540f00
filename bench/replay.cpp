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

const char* const RECORDING_SUFFIX = ".rec.gz";

namespace {

constexpr char RECORDING_MAGIC[8] = {'A', 'S', 'I', 'M', 'R', 'E', 'C', '1'};
constexpr int RECORDING_HEADER_BYTES = 16;  // magic, seed, flags
constexpr int ENTRY_HEAD_BYTES = 5;         // kind, game frame number

bool readExactly(gzFile file, void* to, unsigned size) {
    return gzread(file, to, size) == static_cast<int>(size);
}

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// GNU stdio cookie: every byte written goes into the hash.
ssize_t hashWrite(void* cookie, const char* data, size_t size) {
    static_cast<Fnv1a*>(cookie)->add(data, size);
    return static_cast<ssize_t>(size);
}

}  // namespace

bool loadRecording(const std::string& path, Recording& out, std::string& error) {
    out.name = path.substr(path.find_last_of('/') + 1);
    out.frames.clear();
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": cannot open";
        return false;
    }
    uint8_t header[RECORDING_HEADER_BYTES];
    bool ok = readExactly(file, header, sizeof header) && std::memcmp(header, RECORDING_MAGIC, 8) == 0;
    if (!ok) error = path + ": not a recording";
    while (ok) {
        uint8_t head[ENTRY_HEAD_BYTES];
        const int n = gzread(file, head, sizeof head);
        if (n == 0) break;  // the end, between two records
        if (n != static_cast<int>(sizeof head)) {
            ok = false;
            error = path + ": cut off in a record";
            break;
        }
        if (head[0] == 'F') {
            out.frames.emplace_back();
            ok = readExactly(file, &out.frames.back(), FRAME_DATAGRAM_BYTES);
        } else if (head[0] == 'K') {
            uint8_t keys[KEY_DATAGRAM_BYTES];
            ok = readExactly(file, keys, sizeof keys);
        } else {
            ok = false;
        }
        if (!ok) error = path + ": damaged record after frame " + std::to_string(out.frames.size());
    }
    gzclose(file);
    if (ok && out.frames.empty()) {
        ok = false;
        error = path + ": holds no frame";
    }
    return ok;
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

std::FILE* openHashStream(Fnv1a& hash) {
    cookie_io_functions_t io{};
    io.write = hashWrite;
    return fopencookie(&hash, "w", io);
}

ReplaySummary signRecordings(const std::vector<Recording>& games) {
    ReplaySummary summary;
    Fnv1a hash;
    std::FILE* log = openHashStream(hash);
    BotLoop loop;
    FrameDatagram frame;
    const auto start = std::chrono::steady_clock::now();
    for (const uint32_t gap : {0u, LOSSY_GAP}) {
        for (const Recording& game : games) {
            resetBotLoop(loop, true, log);
            for (uint32_t i = 0; i < game.frames.size(); i++) {
                if (gap != 0 && i % gap == gap - 1) continue;  // never sent
                frame = game.frames[i];
                replayIteration(loop, frame, i);
                std::fflush(log);
                hash.add(loop.keys.keys);
                summary.frames++;
            }
        }
    }
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fclose(log);
    summary.signature = foldSignature(hash.value);
    return summary;
}
