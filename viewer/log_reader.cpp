// log_reader.cpp: line parser and frame assembly for the display log.
#include "viewer/log_reader.h"

#include <cmath>
#include <limits>

namespace {

// Turns display log text into frames and guesses what a file without frames is. Bytes pass through
// the line splitter to handleLine, which parses each line with parseLogLine and adds the result to
// current_; an ">eof" line moves current_ to the ready_ queue, from which takeFrame hands frames
// out in order. Chunks may split lines anywhere, but finish must come after the last feed, or an
// unterminated last line is lost. readLogFile runs this path over a whole file up to a frame
// limit.
constexpr size_t MAX_FIELDS = 10;  // more than any display line has
const std::string_view LATENCY_PREFIX = "Latenz ";

// The bot writes floats: infinities and NaN pass, finite values past a float's range fail.
bool toFloat(std::string_view text, float& value) {
    double wide = 0.0;
    if (!toDouble(text, wide)) return false;
    // The range is checked before the cast, because converting a finite double beyond a float's
    // range is undefined: 1e39 fails here, 1e38 passes.
    if (std::isfinite(wide) && std::fabs(wide) > std::numeric_limits<float>::max()) return false;
    value = static_cast<float>(wide);
    return true;
}

// Consumes `word` at the front of `text`.
bool take(std::string_view& text, std::string_view word) {
    if (text.substr(0, word.size()) != word) return false;
    text.remove_prefix(word.size());
    return true;
}

// Consumes a decimal integer at the front of `text`.
bool takeInt(std::string_view& text, int& value) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc()) return false;
    text.remove_prefix(static_cast<size_t>(r.ptr - text.data()));
    return true;
}

// "Latenz %d. %d Frames verloren. diff=%d"
bool parseLatency(std::string_view text, LatencyEvent& e) {
    // The && chain stops at the first piece that does not fit, and text must be used up at the
    // end. "Latenz 3. 1 Frames verloren. diff=2" gives latency 3, lost 1 and diff 2; a trailing
    // blank makes the line malformed.
    return take(text, LATENCY_PREFIX) && takeInt(text, e.latency) && take(text, ". ") && takeInt(text, e.lost) &&
           take(text, " Frames verloren. diff=") && takeInt(text, e.diff) && text.empty();
}

bool parseDisplayLine(std::string_view line, LogLine& out) {
    std::string_view f[MAX_FIELDS];
    const size_t n = splitFields(line, f, MAX_FIELDS);
    if (n == 0 || n > MAX_FIELDS) return false;
    const std::string_view key = f[0];
    if (key == ">ast") {
        LogAsteroid& a = out.asteroid;
        // The kind is set before the fields are checked; when a check fails, parseLogLine replaces
        // it with Malformed. Field counts include the key, so 8 is ">ast" and seven values.
        out.kind = LineKind::Asteroid;
        return n == 8 && toInt(f[1], a.index) && toInt(f[2], a.x) && toInt(f[3], a.y) && toInt(f[4], a.type) &&
               toInt(f[5], a.sf) && toFloat(f[6], a.vx) && toFloat(f[7], a.vy);
    }
    if (key == ">shot") {
        LogShot& s = out.shot;
        out.kind = LineKind::Shot;
        return n == 4 && toInt(f[1], s.index) && toInt(f[2], s.x) && toInt(f[3], s.y);
    }
    if (key == ">ship") {
        // Fields 5 and 6 are always zero; they are checked to be numbers and dropped.
        LogShip& s = out.ship;
        double unused = 0.0;
        out.kind = LineKind::Ship;
        return n == 8 && toInt(f[1], s.x) && toInt(f[2], s.y) && toInt(f[3], s.dx) && toInt(f[4], s.dy) &&
               toDouble(f[5], unused) && toDouble(f[6], unused) && toFloat(f[7], s.heading);
    }
    if (key == ">ufo") {
        LogUfo& u = out.ufo;
        out.kind = LineKind::Ufo;
        return n == 6 && toInt(f[1], u.x) && toInt(f[2], u.y) && toInt(f[3], u.sf) && toFloat(f[4], u.vx) &&
               toFloat(f[5], u.vy);
    }
    if (key == ">dctx") {
        LogDecision& d = out.decision;
        out.kind = LineKind::Decision;
        return n == 9 && toInt(f[1], d.targetX) && toInt(f[2], d.targetY) && toDouble(f[3], d.aimX) &&
               toDouble(f[4], d.aimY) && toDouble(f[5], d.hitTime) && toDouble(f[6], d.angleDelta) &&
               toInt(f[7], d.shipX) && toInt(f[8], d.shipY);
    }
    if (key == ">eof") {
        out.kind = LineKind::End;
        return n == 1;
    }
    return false;
}

}  // namespace

LogLine parseLogLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    LogLine out;
    // A line that begins with '>' or the latency prefix must parse in full or counts as malformed;
    // anything else keeps the kind Other and is ignored without being counted.
    if (!line.empty() && line.front() == '>') {
        if (!parseDisplayLine(line, out)) out.kind = LineKind::Malformed;
    } else if (line.substr(0, LATENCY_PREFIX.size()) == LATENCY_PREFIX) {
        out.kind = parseLatency(line, out.latency) ? LineKind::Latency : LineKind::Malformed;
    }
    return out;
}

void LogReader::handleLine(std::string_view line) {
    const LogLine parsed = parseLogLine(line);
    switch (parsed.kind) {
        case LineKind::Asteroid:
            appendBounded(current_.asteroids, parsed.asteroid, MAX_FRAME_ASTEROIDS, current_.dropped);
            break;
        case LineKind::Shot: appendBounded(current_.shots, parsed.shot, MAX_FRAME_SHOTS, current_.dropped); break;
        case LineKind::Ship:
            current_.hasShip = true;
            current_.ship = parsed.ship;
            break;
        case LineKind::Ufo:
            current_.hasUfo = true;
            current_.ufo = parsed.ufo;
            break;
        case LineKind::Decision:
            current_.hasDecision = true;
            current_.decision = parsed.decision;
            break;
        case LineKind::Latency:
            appendBounded(current_.latency, parsed.latency, MAX_FRAME_EVENTS, current_.dropped);
            break;
        case LineKind::End: {
            current_.number = static_cast<int>(framesCompleted_);
            ready_.push_back(std::move(current_));
            // A move leaves the bool flags as they were, so without a fresh frame hasShip, hasUfo
            // and hasDecision would carry over into the next block.
            current_ = LogFrame();
            framesCompleted_++;
            break;
        }
        case LineKind::Malformed: malformedLines_++; break;
        case LineKind::Other: break;
    }
}

void LogReader::feed(const char* data, size_t size) {
    lines_.feed(data, size, [this](std::string_view line) { handleLine(line); });
}

void LogReader::finish() {
    lines_.finish([this](std::string_view line) { handleLine(line); });
}

bool LogReader::takeFrame(LogFrame& frame) {
    if (ready_.empty()) return false;
    frame = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

FileLooks looksLike(std::string_view head) {
    if (head.empty()) return FileLooks::Empty;
    if (head.substr(0, 7) == "ASIMREC") return FileLooks::Recording;  // either format
    // Must come before the scan for control bytes, which would take the first gzip byte, 0x1f, for
    // binary data.
    if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1f &&
        static_cast<unsigned char>(head[1]) == 0x8b)
        return FileLooks::Gzip;
    for (const char c : head) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so text with UTF-8 letters is not taken for binary.
        if ((u < 0x20 && c != '\n' && c != '\r' && c != '\t') || u == 0x7f) return FileLooks::Binary;
    }
    if (head.substr(0, 6) == "frame ") return FileLooks::Truth;
    if (head.front() == '>' || head.find("\n>") != std::string_view::npos || head.substr(0, 14) == "asteroids-bot:")
        return FileLooks::DisplayLog;
    return FileLooks::Text;
}

bool readLogFile(const std::string& path, LogFile& file) {
    LogReader reader;
    LogFrame frame;
    auto take = [&] {
        while (reader.takeFrame(frame)) {
            // cut is set by the first frame past the limit, so a file with exactly MAX_FILE_FRAMES
            // frames is not reported as cut.
            if (file.frames.size() == MAX_FILE_FRAMES)
                file.cut = true;
            else
                file.frames.push_back(std::move(frame));
        }
    };
    const bool opened = feedFile(path, [&](const char* data, size_t size) {
        reader.feed(data, size);
        take();
        return !file.cut;
    });
    // After a cut the leftover partial line is not parsed; otherwise finish may complete one more
    // frame, which the take() below collects.
    if (!file.cut) reader.finish();
    take();
    file.malformed = reader.malformedLines();
    return opened;
}
