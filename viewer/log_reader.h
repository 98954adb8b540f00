// log_reader.h: reads the bot's display log into frames, for live input and for files.
//
// The bot writes one block per frame: ">ast", ">shot", ">ship", ">ufo" and ">dctx"
// lines closed by ">eof". Latency lines ("Latenz ...") are kept as events of the frame
// in which they appear; the title, the banner and the asteroid check block are passed
// over. A malformed line is counted and skipped. CR LF line ends are accepted. A frame
// keeps no more objects than the bot's lists hold; lines past that, which no bot wrote,
// are dropped and counted, so that no input makes a frame large.
//
// asteroids-ace writes the same lines (with the ship's velocity where the seed bot
// writes zeros) and four of its own before ">eof" (docs/ace-log.md): ">shotv" for a
// shot's velocity and owner, ">fire" for what the shot leaving now will hit, ">plan" for
// the shot it turns for, ">threat" for the collision it escapes. Its title line or any
// of these marks the stream as the ace's from there on.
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
    int dx, dy;      // direction vector as read from the screen
    double vx, vy;   // the ace's velocity of the ship; the seed bot writes zeros
    float heading;   // believed heading, degrees counter-clockwise from +x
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

// What the ace's lines name: a rock (its index in the ">ast" lines), the saucer (index
// 0), or a shot (its index in the ">shot" lines). An index of -1 names a body the ace
// follows but this frame's list does not show.
enum class BodyKind { Rock, Saucer, Shot };
enum class ShotOwner { Ship, Saucer, Unknown };
// How the ace answers a coming collision: the planned shot destroys the body first, a
// turn-and-thrust plan avoids it, a jump into hyperspace, or nothing yet.
enum class EscapeKind { Shoot, Thrust, Hyperspace, None };

struct LogShotMotion {  // ">shotv i owner vx vy left"
    int index;
    ShotOwner owner;
    float vx, vy;
    int framesLeft;  // frames it is still drawn for, this one included
};

struct LogFire {  // ">fire kind i hit": the shot leaving with this frame's keys
    BodyKind kind;
    int index;
    int hitIn;  // frames until it hits
};

struct LogPlan {  // ">plan kind i fire hit heading x y": the shot the ace turns for
    BodyKind kind;
    int index;
    int fireIn, hitIn;  // frames until the shot leaves, and until it hits
    double heading;     // degrees, the heading it leaves with
    int hitX, hitY;     // where the target is when it is hit
};

struct LogThreat {  // ">threat kind i in x y escape": the collision of the ship left alone
    BodyKind kind;
    int index;
    int in;      // frames until it comes
    int x, y;    // where that body is then
    EscapeKind escape;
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
    // The ace's own lines.
    bool fromAce = false;                     // the stream is the ace's (its title or lines seen)
    std::vector<LogShotMotion> shotMotions;   // at most MAX_FRAME_SHOTS
    bool hasFire = false;
    LogFire fire{};
    bool hasPlan = false;
    LogPlan plan{};
    bool hasThreat = false;
    LogThreat threat{};
};

enum class LineKind {
    Asteroid,
    Shot,
    Ship,
    Ufo,
    Decision,
    End,
    Latency,
    AceTitle,
    ShotMotion,
    Fire,
    Plan,
    Threat,
    Other,
    Malformed
};

// One parsed line; only the member named by `kind` is filled.
struct LogLine {
    LineKind kind = LineKind::Other;
    LogAsteroid asteroid{};
    LogShot shot{};
    LogShip ship{};
    LogUfo ufo{};
    LogDecision decision{};
    LatencyEvent latency{};
    LogShotMotion shotMotion{};
    LogFire fire{};
    LogPlan plan{};
    LogThreat threat{};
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
    bool fromAce_ = false;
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
