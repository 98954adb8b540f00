// record.cpp: the recording file, written through stdio; read through stdio, and through
// zlib's inflate when it is gzip-compressed.
#include "server/record.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace server {
namespace {

// The header's first bytes: format 2 ends with an end record; format 1, written before
// there was one, ends after its last record, so a cut between two records cannot be told.
constexpr char MAGIC[8] = {'A', 'S', 'I', 'M', 'R', 'E', 'C', '2'};
constexpr size_t MAGIC_VERSION_AT = 7;
constexpr int HEADER_BYTES = 16;
constexpr int HEAD_BYTES = 5;      // kind and frame, in front of every record
constexpr int END_COUNT_BYTES = 8;  // the end record's two counts

void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

RecordWriter::RecordWriter(const char* path, uint32_t seed, uint32_t flags) : file_(std::fopen(path, "wb")) {
    if (!file_) return;
    std::setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
    uint8_t header[HEADER_BYTES];
    std::memcpy(header, MAGIC, sizeof MAGIC);
    putU32(header + 8, seed);
    putU32(header + 12, flags);
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) fail();
}

void RecordWriter::fail() {
    if (!failed_) error_ = errno;
    failed_ = true;
}

RecordWriter::~RecordWriter() {
    if (file_) finish();
}

void RecordWriter::entry(char kind, uint32_t frameNumber, const uint8_t* data, int size) {
    if (!file_) return;
    uint8_t head[HEAD_BYTES];
    head[0] = static_cast<uint8_t>(kind);
    putU32(head + 1, frameNumber);
    if (std::fwrite(head, 1, sizeof head, file_) != sizeof head ||
        std::fwrite(data, 1, static_cast<size_t>(size), file_) != static_cast<size_t>(size))
        fail();
    lastFrame_ = frameNumber;
}

void RecordWriter::frame(uint32_t frameNumber, const uint8_t* datagram) {
    entry('F', frameNumber, datagram, FRAME_DATAGRAM_BYTES);
    frames_++;
}

void RecordWriter::keys(uint32_t frameNumber, const uint8_t* datagram) {
    entry('K', frameNumber, datagram, KEY_DATAGRAM_BYTES);
    keys_++;
}

bool RecordWriter::finish() {
    if (!file_) return false;
    uint8_t counts[END_COUNT_BYTES];
    putU32(counts, frames_);
    putU32(counts + 4, keys_);
    entry('E', lastFrame_, counts, sizeof counts);
    if (std::fclose(file_) != 0) fail();  // the last of the buffer goes out here
    file_ = nullptr;
    return !failed_;
}

// The file as it is read: raw bytes into `raw`, and for a gzip file the inflater, whose
// output, like a plain file's bytes, is served from `out`.
struct RecordReader::Input {
    static constexpr size_t BYTES = 1 << 16;
    std::FILE* file = nullptr;
    bool ended = false;  // the file has no more bytes
    bool gzip = false;
    bool inflating = false;    // `z` is set up
    bool memberEnded = false;  // at the end of a gzip member: another may follow
    z_stream z{};
    uint8_t raw[BYTES];
    uint8_t out[BYTES];
    size_t outAt = 0, outEnd = 0;

    ~Input() {
        if (inflating) inflateEnd(&z);
        if (file) std::fclose(file);
    }
};

RecordReader::RecordReader(const std::string& path) : path_(path), in_(new Input) {
    in_->file = std::fopen(path.c_str(), "rb");
    if (!in_->file) {
        stop(RecordEnd::Unreadable, std::string("cannot open (") + std::strerror(errno) + ")");
        return;
    }
    // The first bytes tell gzip (0x1f 0x8b) from a plain file.
    Input& in = *in_;
    in.z.next_in = in.raw;
    while (in.z.avail_in < 2 && fill()) {
    }
    in.gzip = in.z.avail_in >= 2 && in.raw[0] == 0x1f && in.raw[1] == 0x8b;
    if (in.gzip) {
        in.inflating = inflateInit2(&in.z, 16 + MAX_WBITS) == Z_OK;  // gzip only
        if (!in.inflating) corrupt("zlib cannot start");
    }
    uint8_t header[HEADER_BYTES];
    const size_t got = read(header, sizeof header);
    const bool ours = std::memcmp(header, MAGIC, std::min(got, MAGIC_VERSION_AT)) == 0;
    const char version =
        got > MAGIC_VERSION_AT ? static_cast<char>(header[MAGIC_VERSION_AT]) : MAGIC[MAGIC_VERSION_AT];
    if (got == sizeof header && ours && (version == '1' || version == '2')) {
        version_ = version - '0';
        seed_ = getU32(header + 8);
        flags_ = getU32(header + 12);
    } else if (got < sizeof header && ours && (version == '1' || version == '2')) {
        stop(RecordEnd::CutOff, "the file ends inside its header");  // empty, say
    } else {
        stop(RecordEnd::Unreadable, "not a recording");
    }
}

RecordReader::~RecordReader() = default;

bool RecordReader::fill() {
    Input& in = *in_;
    if (in.ended) return false;
    // What is left goes to the front, the file's next bytes after it.
    std::memmove(in.raw, in.z.next_in, in.z.avail_in);
    in.z.next_in = in.raw;
    const size_t n = std::fread(in.raw + in.z.avail_in, 1, Input::BYTES - in.z.avail_in, in.file);
    in.z.avail_in += static_cast<uInt>(n);
    if (n > 0) return true;
    in.ended = true;
    if (std::ferror(in.file)) {
        stream_ = Stream::ReadError;
        streamMessage_ = std::string("cannot read (") + std::strerror(errno) + ")";
    }
    return false;
}

bool RecordReader::corrupt(const std::string& why) {
    stream_ = Stream::Corrupt;
    streamMessage_ = why;
    return false;
}

bool RecordReader::more() {
    Input& in = *in_;
    in.outAt = in.outEnd = 0;
    if (stream_ != Stream::Whole) return false;
    if (in.gzip) return inflateMore();
    if (in.z.avail_in == 0 && !fill()) return false;
    std::memcpy(in.out, in.z.next_in, in.z.avail_in);
    in.outEnd = in.z.avail_in;
    in.z.next_in += in.z.avail_in;
    in.z.avail_in = 0;
    return true;
}

bool RecordReader::inflateMore() {
    Input& in = *in_;
    for (;;) {
        // A member's end is the file's end, or the start of another member (two bytes).
        if (in.z.avail_in == 0 || (in.memberEnded && in.z.avail_in < 2)) {
            if (!fill()) {
                if (stream_ != Stream::Whole) return false;
                if (in.memberEnded) return in.z.avail_in == 0 ? false : corrupt("bytes after the gzip stream");
                if (in.z.avail_in == 0) {
                    stream_ = Stream::Cut;  // a gzip stream without its end
                    return false;
                }
            }
            continue;
        }
        if (in.memberEnded) {
            if (in.z.next_in[0] != 0x1f || in.z.next_in[1] != 0x8b) return corrupt("bytes after the gzip stream");
            inflateReset(&in.z);
            in.memberEnded = false;
        }
        in.z.next_out = in.out;
        in.z.avail_out = Input::BYTES;
        const int result = inflate(&in.z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            in.memberEnded = true;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            // What this step inflated fails the check with it: none of it is served.
            return corrupt(std::string("gzip: ") + (in.z.msg ? in.z.msg : "zlib error " + std::to_string(result)));
        }
        in.outEnd = Input::BYTES - in.z.avail_out;
        if (in.outEnd > 0) return true;
    }
}

size_t RecordReader::read(void* to, size_t size) {
    Input& in = *in_;
    uint8_t* bytes = static_cast<uint8_t*>(to);
    size_t got = 0;
    while (got < size) {
        if (in.outAt == in.outEnd && !more()) break;
        const size_t n = std::min(size - got, in.outEnd - in.outAt);
        std::memcpy(bytes + got, in.out + in.outAt, n);
        in.outAt += n;
        got += n;
    }
    return got;
}

bool RecordReader::stop(RecordEnd end, const std::string& why) {
    // What zlib found explains the rest.
    end_ = end;
    fault_ = why;
    if (stream_ == Stream::ReadError) {
        end_ = RecordEnd::Unreadable;
        fault_ = streamMessage_;
    } else if (stream_ == Stream::Corrupt) {
        end_ = RecordEnd::Damaged;
        fault_ = streamMessage_;
    } else if (stream_ == Stream::Cut && end != RecordEnd::Unreadable) {
        end_ = RecordEnd::CutOff;
        fault_ = "the gzip stream ends early";
    }
    if (end_ == RecordEnd::Unreadable) {
        fault_ = path_ + ": " + fault_;
    } else {
        const std::string where = frames_ == 0
                                      ? " before its first frame"
                                      : " after frame " + std::to_string(lastFrame_) + ", the last whole frame";
        fault_ = path_ + ": " + (end_ == RecordEnd::CutOff ? "cut off" : "damaged") + where + ": " + fault_;
    }
    return false;
}

bool RecordReader::next(RecordEntry& entry) {
    if (end_ != RecordEnd::Reading) return false;
    uint8_t head[HEAD_BYTES];
    const size_t got = read(head, sizeof head);
    if (got == 0 && version_ == 1 && stream_ == Stream::Whole) {
        end_ = RecordEnd::Whole;  // an older recording: its end is the end of the file
        return false;
    }
    if (got != sizeof head)
        return stop(RecordEnd::CutOff, got == 0 ? "no end record" : "the file ends inside a record");
    entry.kind = static_cast<char>(head[0]);
    entry.frame = getU32(head + 1);
    if (entry.kind == 'F') {
        entry.size = FRAME_DATAGRAM_BYTES;
    } else if (entry.kind == 'K') {
        entry.size = KEY_DATAGRAM_BYTES;
    } else if (entry.kind == 'E' && version_ == 2) {
        return readEnd(entry.frame);
    } else {
        char why[48];
        std::snprintf(why, sizeof why, "unknown record kind 0x%02x", head[0]);
        return stop(RecordEnd::Damaged, why);
    }
    if (read(entry.data, static_cast<size_t>(entry.size)) != static_cast<size_t>(entry.size))
        return stop(RecordEnd::CutOff, "the file ends inside a record");
    lastRecordFrame_ = entry.frame;
    if (entry.kind == 'F') {
        frames_++;
        lastFrame_ = entry.frame;
    } else {
        keys_++;
    }
    return true;
}

bool RecordReader::readEnd(uint32_t frame) {
    uint8_t counts[END_COUNT_BYTES];
    if (read(counts, sizeof counts) != sizeof counts)
        return stop(RecordEnd::CutOff, "the file ends inside the end record");
    const uint32_t frames = getU32(counts), keys = getU32(counts + 4);
    if (frame != lastRecordFrame_ || frames != frames_ || keys != keys_) {
        const std::string why = "the end record counts " + std::to_string(frames) + " frames and " +
                                std::to_string(keys) + " key datagrams up to frame " + std::to_string(frame) +
                                ", the file holds " + std::to_string(frames_) + " and " + std::to_string(keys_) +
                                " up to frame " + std::to_string(lastRecordFrame_);
        return stop(RecordEnd::Damaged, why);
    }
    uint8_t more;
    if (read(&more, 1) != 0) return stop(RecordEnd::Damaged, "bytes after the end record");
    // Reading up to the end has made zlib check the gzip trailer, and shown what follows it.
    if (stream_ != Stream::Whole) return stop(RecordEnd::Damaged, "");
    end_ = RecordEnd::Whole;
    return false;
}

}  // namespace server
