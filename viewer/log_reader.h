// log_reader.h: reads the bot's display log into frames, for live input and for files.
//
// The bot writes one block per frame: ">ast", ">shot", ">ship", ">ufo" and ">dctx"
// lines closed by ">eof". Latency lines ("Latenz ...") are kept as events of the frame
// in which they appear; the title, the banner and the asteroid check block are passed
// over. A malformed line is counted and skipped. CR LF line ends are accepted. A frame
// keeps no more objects than the bot's lists hold; lines past that, which no bot wrote,
// are dropped and counted, so that no input makes a frame large.
//
//     LogReader reader;
//     reader.feed(chunk, size);             // any split of the stream, as read() gives it
//     while (reader.takeFrame(frame)) draw(frame);
//     reader.finish();                      // end of input: a last line without '\n'
//
// No SDL here: the reader is tested and used on its own.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/text_fields.h"

// Bounds of one frame: the bot's lists hold 100 asteroids and 10 shots, and it writes one
// latency line a frame at most.
constexpr size_t MAX_FRAME_ASTEROIDS = 100;
constexpr size_t MAX_FRAME_SHOTS = 10;
constexpr size_t MAX_FRAME_EVENTS = 8;

struct LogAsteroid {
    int index, x, y, type, sf;
    float vx, vy;
};

struct LogShot {
    int index, x, y;
};

struct LogShip {
    int x, y;
    int dx, dy;     // direction vector as read from the screen
    float heading;  // believed heading, degrees counter-clockwise from +x
};

struct LogUfo {
    int x, y, sf;
    float vx, vy;
};

struct LogDecision {
    int targetX, targetY;
    double aimX, aimY;  // shot velocity towards the intercept point
    double hitTime;     // frames until the shot meets the target
    double angleDelta;  // heading error to the intercept point
    int shipX, shipY;   // ship position the aim started from
};

struct LatencyEvent {
    int latency, lost, diff;
};

struct LogFrame {
    int number = 0;  // 0 for the first block of the stream
    std::vector<LogAsteroid> asteroids;
    std::vector<LogShot> shots;
    bool hasShip = false;
    LogShip ship{};
    bool hasUfo = false;
    LogUfo ufo{};
    bool hasDecision = false;
    LogDecision decision{};
    std::vector<LatencyEvent> latency;  // latency lines written during this frame
    size_t dropped = 0;                 // lines past the frame's bounds, not kept
};

enum class LineKind { Asteroid, Shot, Ship, Ufo, Decision, End, Latency, Other, Malformed };

// One parsed line; only the member named by `kind` is filled.
struct LogLine {
    LineKind kind = LineKind::Other;
    LogAsteroid asteroid{};
    LogShot shot{};
    LogShip ship{};
    LogUfo ufo{};
    LogDecision decision{};
    LatencyEvent latency{};
};

// Parses one line without its line break; a trailing '\r' is ignored.
LogLine parseLogLine(std::string_view line);

class LogReader {
public:
    // Adds raw bytes from the stream; completed frames queue up for takeFrame.
    void feed(const char* data, size_t size);
    // Ends the stream: parses a last line that has no line break.
    void finish();
    // Moves the oldest completed frame into `frame`; false when none is waiting.
    bool takeFrame(LogFrame& frame);

    size_t framesCompleted() const { return framesCompleted_; }
    size_t malformedLines() const { return malformedLines_ + lines_.overlongLines(); }

private:
    void handleLine(std::string_view line);

    LineSplitter lines_;
    LogFrame current_;
    std::deque<LogFrame> ready_;
    size_t framesCompleted_ = 0;
    size_t malformedLines_ = 0;
};

// What a file looks like from its first bytes, for a clear error when it holds no frame
// (Folder is told by the caller, from the path).
enum class FileLooks { Empty, Recording, Gzip, Truth, DisplayLog, Binary, Text, Folder };
FileLooks looksLike(std::string_view head);

struct LogFile {
    std::vector<LogFrame> frames;
    size_t malformed = 0;  // lines skipped
    bool cut = false;      // frames past MAX_FILE_FRAMES were not read
};

// Reads a whole log file; false if it cannot be opened.
bool readLogFile(const std::string& path, LogFile& file);
