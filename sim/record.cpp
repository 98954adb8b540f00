// record.cpp: the recording file and the truth text.
#include "sim/record.h"

#include <cstring>

#include "sim/game.h"

namespace sim {
namespace {

// Writes and reads a binary recording, a 16-byte header followed by tagged entries of fixed size,
// and prints a game's state as text. Writer and reader share this signature and the two byte-order
// helpers, so a change of layout has to be made on both sides. In both classes a null file_ stands
// for a failed open, after which their calls do nothing. The reader also keeps damaged_, which
// tells a cut or unknown entry from a normal end.
constexpr char MAGIC[8] = {'A', 'S', 'I', 'M', 'R', 'E', 'C', '1'};

// Lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t getU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Internal units to screen units, 8 to 1, for x positions and for velocities: the ship's start x
// of 0x1060 (4192) gives 524.
double du(int32_t iu) { return static_cast<double>(iu) / 8.0; }
// For y positions only, as the offset of 128 would falsify a velocity. The ship's start y of
// 0x0C60 (3168) gives 396 + 128 = 524.
double duY(int32_t iu) { return static_cast<double>(iu) / 8.0 + 128.0; }

const char* shipStateName(ShipState s) {
    switch (s) {
        case ShipState::Absent: return "absent";
        case ShipState::Alive: return "alive";
        case ShipState::Hyperspace: return "hyperspace";
        case ShipState::Exploding: return "exploding";
        case ShipState::Recentre: return "recentre";
        case ShipState::Countdown: return "countdown";
        case ShipState::WaitClear: return "waitclear";
    }
    return "?";
}

const char* phaseName(Phase p) {
    switch (p) {
        case Phase::StartDelay: return "start";
        case Phase::Playing: return "playing";
        case Phase::GameOver: return "gameover";
        case Phase::Finished: return "finished";
    }
    return "?";
}

// Goes from the highest slot down, as the rock loop in writeTruth does; the printed number is the
// slot's index, so gaps show inactive shots.
void shotLines(std::FILE* out, const char* owner, const Shot* shots, int count) {
    for (int i = count - 1; i >= 0; i--) {
        const Shot& s = shots[i];
        if (!s.active) continue;
        std::fprintf(out, "shot %s %d x %.3f y %.3f vx %.3f vy %.3f ticks %d\n", owner, i, du(s.x), duY(s.y),
                     du(s.vx), du(s.vy), s.timer);
    }
}

}  // namespace

RecordWriter::RecordWriter(const char* path, uint32_t seed, uint32_t flags) : file_(std::fopen(path, "wb")) {
    if (!file_) return;
    // Has to precede the first write to the stream. The stream uses buffer_ until it is closed,
    // which the destructor does before the members go.
    std::setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
    uint8_t header[16];
    std::memcpy(header, MAGIC, 8);
    putU32(header + 8, seed);
    putU32(header + 12, flags);
    std::fwrite(header, 1, sizeof header, file_);
}

RecordWriter::~RecordWriter() {
    if (file_) std::fclose(file_);
}

// An entry is one kind byte, four bytes of frame number and the data. No length is stored, so a
// new kind also needs its size in RecordReader::next.
void RecordWriter::entry(char kind, uint32_t frameNumber, const uint8_t* data, int size) {
    if (!file_) return;
    uint8_t head[5];
    head[0] = static_cast<uint8_t>(kind);
    putU32(head + 1, frameNumber);
    std::fwrite(head, 1, sizeof head, file_);
    std::fwrite(data, 1, static_cast<size_t>(size), file_);
}

void RecordWriter::frame(uint32_t frameNumber, const uint8_t* datagram) {
    entry('F', frameNumber, datagram, FRAME_DATAGRAM_BYTES);
}

void RecordWriter::keys(uint32_t frameNumber, const uint8_t* datagram) {
    entry('K', frameNumber, datagram, KEY_DATAGRAM_BYTES);
}

RecordReader::RecordReader(const char* path) : RecordReader(std::fopen(path, "rb")) {}

// Takes over the file and closes it. A null file is accepted, which is how a failed fopen in the
// other constructor arrives here.
RecordReader::RecordReader(std::FILE* file) : file_(file) {
    if (!file_) return;
    uint8_t header[16];
    // The length is checked first, so the signature is compared only in a completely read header.
    // Clearing file_ keeps the destructor from closing it twice.
    if (std::fread(header, 1, sizeof header, file_) != sizeof header || std::memcmp(header, MAGIC, 8) != 0) {
        std::fclose(file_);
        file_ = nullptr;
        return;
    }
    seed_ = getU32(header + 8);
    flags_ = getU32(header + 12);
}

RecordReader::~RecordReader() {
    if (file_) std::fclose(file_);
}

// On false the entry may be partly overwritten and must not be used.
bool RecordReader::next(RecordEntry& entry) {
    if (!file_) return false;
    uint8_t head[5];
    const size_t got = std::fread(head, 1, sizeof head, file_);
    if (got != sizeof head) {
        // No bytes at all is the normal end between two entries; 1 to 4 bytes mean the entry's
        // head was cut off.
        damaged_ = got != 0;
        return false;
    }
    entry.kind = static_cast<char>(head[0]);
    entry.frame = getU32(head + 1);
    // The size follows from the kind alone, so after an unknown kind the next entry cannot be
    // found and reading ends as damaged.
    if (entry.kind == 'F')
        entry.size = FRAME_DATAGRAM_BYTES;
    else if (entry.kind == 'K')
        entry.size = KEY_DATAGRAM_BYTES;
    else
        return !(damaged_ = true);
    damaged_ = std::fread(entry.data, 1, static_cast<size_t>(entry.size), file_) != static_cast<size_t>(entry.size);
    return !damaged_;
}

void writeTruth(std::FILE* out, const Game& g) {
    std::fprintf(out, "frame %llu phase %s score %u ships %d wave %d rocks %d\n",
                 static_cast<unsigned long long>(g.stats.frames), phaseName(g.phase), g.score, g.lives, g.wave,
                 rockCount(g));
    const Ship& s = g.ship;
    // The ship's velocity has 256 steps per internal unit and 8 of those per screen unit, hence
    // 2048: a vx of 512 prints as 0.2500.
    std::fprintf(out, "ship %s x %.3f y %.3f vx %.4f vy %.4f dir %d\n", shipStateName(s.state), du(s.x), duY(s.y),
                 static_cast<double>(s.vx) / 2048.0, static_cast<double>(s.vy) / 2048.0, s.dir);
    const Saucer& u = g.saucer;
    // An exploding saucer has no kind, only a running timer; with neither, no line is written.
    if (u.kind != SAUCER_NONE)
        std::fprintf(out, "saucer %s x %.3f y %.3f vx %.3f vy %.3f\n", u.kind == SAUCER_SMALL ? "small" : "large",
                     du(u.x), duY(u.y), du(u.vx), du(u.vy));
    else if (u.explodeTimer != 0)
        std::fprintf(out, "saucer exploding x %.3f y %.3f frames %d\n", du(u.x), duY(u.y), u.explodeTimer);
    shotLines(out, "ship", g.shipShots, SHIP_SHOT_SLOTS);
    shotLines(out, "saucer", g.saucerShots, SAUCER_SHOT_SLOTS);
    // Indexed by RockSize, so the order must follow that enum; "none" only holds place 0.
    static const char* const SIZE_NAMES[4] = {"none", "small", "medium", "large"};
    for (int i = ROCK_SLOTS - 1; i >= 0; i--) {
        const Rock& r = g.rocks[i];
        // Shrapnel keeps its slot with size ROCK_NONE, so the timer tells it from an empty slot,
        // which prints nothing. Shapes 0 to 3 print as 1 to 4.
        if (r.size != ROCK_NONE)
            std::fprintf(out, "rock %d %s shape %d x %.3f y %.3f vx %.3f vy %.3f\n", i, SIZE_NAMES[r.size],
                         r.shape + 1, du(r.x), duY(r.y), du(r.vx), du(r.vy));
        else if (r.explodeTimer != 0)
            std::fprintf(out, "shrapnel %d x %.3f y %.3f frames %d\n", i, du(r.x), duY(r.y), r.explodeTimer);
    }
}

}  // namespace sim
