// check_recording.h: the checks the recording fuzz target runs on every input, kept apart
// so that the saved inputs replay through the same code in an ordinary test build.
//
// The input is a file. It is read as it is (plain, or gzip when it starts like one), and
// what the reader and loadRecording make of it is checked against a plain reading of
// the format written out below. An input that is not gzip already is read once more
// gzip-compressed, which must give the very same records, end and message.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "replay/replay.h"
#include "server/record.h"

namespace fuzzcheck {

struct Record {
    char kind;
    uint32_t frame;
    std::string data;
    bool operator==(const Record& o) const { return kind == o.kind && frame == o.frame && data == o.data; }
};

// What reading a file gave.
struct Reading {
    server::RecordEnd end = server::RecordEnd::Reading;
    std::vector<Record> records;
    uint32_t lastFrame = 0;  // of the last 'F' record
    std::string fault;
};

inline const char* endName(server::RecordEnd end) {
    switch (end) {
        case server::RecordEnd::Reading: return "reading";
        case server::RecordEnd::Whole: return "whole";
        case server::RecordEnd::Unreadable: return "unreadable";
        case server::RecordEnd::CutOff: return "cut off";
        case server::RecordEnd::Damaged: return "damaged";
    }
    return "?";
}

inline uint32_t u32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The format read byte by byte from a buffer: header, 'F' and 'K' records, and in format
// 2 the end record as the last bytes, while format 1 ends after its last record.
inline Reading plainReading(const uint8_t* b, size_t size) {
    static const char MAGIC[7] = {'A', 'S', 'I', 'M', 'R', 'E', 'C'};
    Reading r;
    const size_t magicPart = size < 7 ? size : 7;
    const char version = size > 7 ? static_cast<char>(b[7]) : '2';
    if (std::memcmp(b, MAGIC, magicPart) != 0 || (version != '1' && version != '2')) {
        r.end = server::RecordEnd::Unreadable;
        return r;
    }
    if (size < 16) {
        r.end = server::RecordEnd::CutOff;
        return r;
    }
    size_t at = 16;
    uint32_t frames = 0, keys = 0, lastRecord = 0;
    for (;;) {
        if (at == size && version == '1') {
            r.end = server::RecordEnd::Whole;
            return r;
        }
        if (size - at < 5) {
            r.end = server::RecordEnd::CutOff;
            return r;
        }
        const char kind = static_cast<char>(b[at]);
        const uint32_t frame = u32At(b + at + 1);
        const size_t length = kind == 'F'                     ? FRAME_DATAGRAM_BYTES
                              : kind == 'K'                   ? KEY_DATAGRAM_BYTES
                              : kind == 'E' && version == '2' ? 8
                                                              : 0;
        if (length == 0) {
            r.end = server::RecordEnd::Damaged;
            return r;
        }
        if (size - at - 5 < length) {
            r.end = server::RecordEnd::CutOff;
            return r;
        }
        const uint8_t* data = b + at + 5;
        at += 5 + length;
        if (kind == 'E') {
            const bool counted = frame == lastRecord && u32At(data) == frames && u32At(data + 4) == keys;
            r.end = counted && at == size ? server::RecordEnd::Whole : server::RecordEnd::Damaged;
            return r;
        }
        r.records.push_back({kind, frame, std::string(reinterpret_cast<const char*>(data), length)});
        lastRecord = frame;
        if (kind == 'F') {
            frames++;
            r.lastFrame = frame;
        } else {
            keys++;
        }
    }
}

inline Reading readerReading(const std::string& path) {
    server::RecordReader reader(path);
    static server::RecordEntry entry;
    Reading r;
    while (reader.next(entry))
        r.records.push_back(
            {entry.kind, entry.frame,
             std::string(reinterpret_cast<const char*>(entry.data), static_cast<size_t>(entry.size))});
    r.end = reader.end();
    r.lastFrame = reader.lastFrame();
    r.fault = reader.fault();
    return r;
}

inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// What is wrong with reading `path` (read as `r`): the end and the message agree, and
// loadRecording delivers the reader's frames with the reader's message.
inline std::string checkReading(const std::string& path, const Reading& r) {
    const bool whole = r.end == server::RecordEnd::Whole;
    if (r.end == server::RecordEnd::Reading) return "the reader stopped without an end";
    if (whole != r.fault.empty()) return std::string("end ") + endName(r.end) + " with fault '" + r.fault + "'";
    if (!whole && r.fault.compare(0, path.size() + 2, path + ": ") != 0)
        return "the fault does not name the file: " + r.fault;
    size_t frames = 0;
    for (const Record& rec : r.records) frames += rec.kind == 'F';
    if (r.end == server::RecordEnd::CutOff || r.end == server::RecordEnd::Damaged) {
        const std::string start =
            path + ": " + (r.end == server::RecordEnd::CutOff ? "cut off" : "damaged") +
            (frames == 0 ? " before its first frame: "
                         : " after frame " + std::to_string(r.lastFrame) + ", the last whole frame: ");
        if (r.fault.compare(0, start.size(), start) != 0)
            return "the fault does not name the last whole frame: " + r.fault;
    }

    Recording loaded;
    std::string error;
    const bool ok = loadRecording(path, loaded, error);
    if (ok != (whole && frames > 0))
        return "loadRecording " + std::string(ok ? "accepts " : "refuses ") + endName(r.end);
    if (!whole && error != r.fault) return "loadRecording says '" + error + "', the reader '" + r.fault + "'";
    if (loaded.frames.size() != frames) return "loadRecording delivers another number of frames";
    size_t i = 0;
    for (const Record& rec : r.records) {
        if (rec.kind != 'F') continue;
        if (std::memcmp(&loaded.frames[i++], rec.data.data(), FRAME_DATAGRAM_BYTES) != 0)
            return "loadRecording delivers another frame " + std::to_string(i);
    }
    return "";
}

inline bool writeFile(const std::string& path, const uint8_t* data, size_t size, bool gzip) {
    if (gzip) {
        gzFile out = gzopen(path.c_str(), "wb1");
        if (!out) return false;
        const bool written = size == 0 || gzwrite(out, data, static_cast<unsigned>(size)) == static_cast<int>(size);
        return gzclose(out) == Z_OK && written;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// `scratch` is a path prefix for the two files the check writes.
inline std::string checkRecording(const uint8_t* data, size_t size, const std::string& scratch) {
    const std::string plainPath = scratch + ".rec", gzipPath = scratch + ".rec.gz";
    if (!writeFile(plainPath, data, size, false)) return "cannot write " + plainPath;
    const Reading asGiven = readerReading(plainPath);
    std::string wrong = checkReading(plainPath, asGiven);
    if (!wrong.empty()) return "as given: " + wrong;
    if (size >= 1 && data[0] == 0x1f) return "";  // gzip, or taken for it: no plain reading to compare

    const Reading plain = plainReading(data, size);
    if (asGiven.end != plain.end)
        return std::string("the reader ends ") + endName(asGiven.end) + ", the format says " + endName(plain.end);
    if (asGiven.records.size() != plain.records.size()) return "the reader delivers another number of records";
    for (size_t i = 0; i < plain.records.size(); i++)
        if (!(asGiven.records[i] == plain.records[i]))
            return "the reader delivers another record " + std::to_string(i);

    if (!writeFile(gzipPath, data, size, true)) return "cannot write " + gzipPath;
    const Reading gzip = readerReading(gzipPath);
    wrong = checkReading(gzipPath, gzip);
    if (!wrong.empty()) return "gzip-compressed: " + wrong;
    if (gzip.end != asGiven.end || !(gzip.records == asGiven.records) ||
        replaced(gzip.fault, gzipPath, plainPath) != asGiven.fault)
        return "the gzip copy reads otherwise: '" + gzip.fault + "' against '" + asGiven.fault + "'";
    return "";
}

}  // namespace fuzzcheck
