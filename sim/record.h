// record.h: the recording of a session and the true game state per frame.
//
// Recording file, all integers little-endian:
//   header  8 bytes "ASIMREC1", uint32 seed, uint32 flags (bit 0: lock-step)
//   records 1 byte kind, uint32 frame, then the datagram:
//             'F' a frame datagram as sent, 1026 bytes; frame = its game frame (1, 2, ...)
//             'K' a key datagram as received, 8 bytes; frame = the last game frame made
//                 before it arrived (its keys act from a later frame on)
// Frames that a fault dropped are not in the file; frames sent in a burst are, in order.
#pragma once

#include <cstdint>
#include <cstdio>

#include "link/wire.h"

namespace sim {

struct Game;

constexpr uint32_t RECORD_LOCKSTEP = 1u;

struct RecordEntry {
    char kind;       // 'F' or 'K'
    uint32_t frame;
    int size;        // bytes in data
    uint8_t data[FRAME_DATAGRAM_BYTES];
};

class RecordWriter {
public:
    // Opens `path` and writes the header; ok() tells whether that worked.
    RecordWriter(const char* path, uint32_t seed, uint32_t flags);
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    bool ok() const { return file_ != nullptr; }
    void frame(uint32_t frameNumber, const uint8_t* datagram);
    void keys(uint32_t frameNumber, const uint8_t* datagram);

private:
    void entry(char kind, uint32_t frameNumber, const uint8_t* data, int size);
    std::FILE* file_;
    char buffer_[1 << 16];
};

class RecordReader {
public:
    explicit RecordReader(const char* path);
    // Reads an open stream (a decompressing one, say) and closes it when done.
    explicit RecordReader(std::FILE* file);
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    bool ok() const { return file_ != nullptr; }  // opened, and the header is ours
    uint32_t seed() const { return seed_; }
    uint32_t flags() const { return flags_; }
    // The next record; false at the end of the file or at a damaged record.
    bool next(RecordEntry& entry);
    // After next() returned false: the file did not end between two records.
    bool damaged() const { return damaged_; }

private:
    std::FILE* file_;
    uint32_t seed_ = 0, flags_ = 0;
    bool damaged_ = false;
};

// One block of text per frame: the frame's header line, then one line per object, with
// positions in screen units (as the display list shows them, to 1/8) and velocities in
// screen units per frame.
void writeTruth(std::FILE* out, const Game& game);

}  // namespace sim
