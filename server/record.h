// record.h: the recording of a session, written by the game servers, read by the replay.
//
// Recording file, all integers little-endian:
//   header  8 bytes "ASIMREC2", uint32 seed, uint32 flags (bit 0: lock-step)
//   records 1 byte kind, uint32 frame, then the datagram:
//             'F' a frame datagram as sent, 1026 bytes; frame = its game frame (1, 2, ...)
//             'K' a key datagram as received, 8 bytes; frame = the last game frame made
//                 before it arrived (its keys act from a later frame on)
//   end     'E', uint32 frame of the record before it (0 if none), uint32 count of 'F'
//           records, uint32 count of 'K' records; the last bytes of the file
// Frames that a fault dropped are not in the file; frames sent in a burst are, in order.
// A file without its end record was not closed by its writer: it is cut off. Files of
// the format before ("ASIMREC1") have no end record and end after their last record;
// the reader takes them too.
//
// The reader takes plain files and gzip-compressed ones alike (one gzip member or several
// in a row, as `cat a.gz b.gz` makes). Bytes after the last gzip member damage a file as
// bytes after the end record do.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "link/wire.h"

namespace server {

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
    ~RecordWriter();  // finish(), if not done yet
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    bool ok() const { return file_ != nullptr; }
    void frame(uint32_t frameNumber, const uint8_t* datagram);
    void keys(uint32_t frameNumber, const uint8_t* datagram);
    // Writes the end record and closes the file; false if any write failed (then error()
    // is the system's error number of the first failure).
    bool finish();
    int error() const { return error_; }

private:
    void entry(char kind, uint32_t frameNumber, const uint8_t* data, int size);
    void fail();  // notes the first failure's error
    std::FILE* file_;
    bool failed_ = false;
    int error_ = 0;
    uint32_t lastFrame_ = 0, frames_ = 0, keys_ = 0;
    char buffer_[1 << 16];
};

// How reading a recording ended.
enum class RecordEnd {
    Reading,     // not yet
    Whole,       // at the end record, with nothing after it
    Unreadable,  // cannot be opened, or does not start as a recording
    CutOff,      // ends before its end record: its writer did not finish it
    Damaged,     // holds what no writer writes, or what the compression check rejects
};

class RecordReader {
public:
    // Opens a plain or a gzip-compressed recording and reads its header.
    explicit RecordReader(const std::string& path);
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    bool ok() const { return end_ == RecordEnd::Reading || end_ == RecordEnd::Whole; }  // the header is ours
    uint32_t seed() const { return seed_; }
    uint32_t flags() const { return flags_; }
    // The next 'F' or 'K' record; false at the end record and wherever reading stops.
    bool next(RecordEntry& entry);
    RecordEnd end() const { return end_; }
    // Unless the file is whole: what is wrong with it, naming the file and the last whole
    // frame, e.g. "game.rec: cut off after frame 812, the last whole frame: no end record".
    const std::string& fault() const { return fault_; }
    uint32_t lastFrame() const { return lastFrame_; }  // game frame of the last whole 'F' record

private:
    struct Input;  // the file, and for a gzip file the inflater and its buffers
    size_t read(void* to, size_t size);  // what the file delivered; a short read ends reading
    bool more();                         // refills the output buffer; false at the end or a fault
    bool fill();                         // more of the file into the input buffer; false at its end
    bool inflateMore();                  // more of a gzip file into the output buffer
    bool corrupt(const std::string& why);  // the stream is damaged: false
    bool readEnd(uint32_t frame);          // the end record, after its kind and frame
    bool stop(RecordEnd end, const std::string& why);  // sets end_ and fault_, returns false
    std::string path_;
    std::unique_ptr<Input> in_;
    RecordEnd end_ = RecordEnd::Reading;
    std::string fault_;
    uint32_t seed_ = 0, flags_ = 0;
    int version_ = 2;
    uint32_t lastFrame_ = 0, lastRecordFrame_ = 0, frames_ = 0, keys_ = 0;
    enum class Stream { Whole, Cut, Corrupt, ReadError } stream_ = Stream::Whole;  // as the file and zlib were
    std::string streamMessage_;
};

}  // namespace server
