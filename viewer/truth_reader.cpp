// truth_reader.cpp: parser for the true game state written by the simulated server.
#include "viewer/truth_reader.h"

#include <cmath>

#include "screen/units.h"

namespace {

constexpr size_t MAX_FIELDS = 32;
constexpr double DIR_UNITS_PER_TURN = 256.0;

// The named numbers of a line: after `first`, fields come in pairs of name and value.
struct NamedValues {
    const std::string_view* fields;
    size_t count, first;

    // False when `name` is missing or its value is no number.
    bool get(std::string_view name, double& value) const {
        const std::string_view* text = find(name);
        return text && toDouble(*text, value);
    }
    // An integer that is present but no integer in range is `wrong`.
    void getInt(std::string_view name, long& value, bool& wrong) const {
        const std::string_view* text = find(name);
        if (text && !toInt(*text, value)) wrong = true;
    }
    const std::string_view* find(std::string_view name) const {
        for (size_t i = first; i + 1 < count; i += 2)
            if (fields[i] == name) return &fields[i + 1];
        return nullptr;
    }
    bool position(TruthObject& o) const { return get("x", o.x) && get("y", o.y); }
    bool motion(TruthObject& o) const { return position(o) && get("vx", o.vx) && get("vy", o.vy); }
};

// Degrees in -180..180 (-180 itself is written 180). Whole turns go first, exactly,
// so that any finite value takes the same few steps.
double headingOf(double dir) {
    double degrees = std::fmod(dir, DIR_UNITS_PER_TURN) * 360.0 / DIR_UNITS_PER_TURN;
    if (degrees > 180.0) degrees -= 360.0;
    if (degrees <= -180.0) degrees += 360.0;
    return degrees;
}

bool parseInto(TruthFrame& t, const std::string_view* f, size_t n) {
    const std::string_view key = f[0];
    if (key == "ship") {
        NamedValues v{f, n, 2};
        TruthObject o;
        double dir = 0;
        if (n < 2 || !v.position(o) || !v.get("dir", dir) || !std::isfinite(dir)) return false;
        t.shipState = std::string(f[1]);
        t.hasShip = f[1] == "alive";
        t.shipX = o.x;
        t.shipY = o.y;
        t.shipHeading = headingOf(dir);
        return true;
    }
    if (key == "saucer") {
        if (n < 2) return false;
        NamedValues v{f, n, 2};
        TruthObject o;
        if (f[1] == "exploding") return v.position(o);
        if (f[1] != "large" && f[1] != "small") return false;
        if (!v.motion(o)) return false;
        o.sf = f[1] == "large" ? SF_MIDDLE : SF_SMALLEST;
        t.hasUfo = true;
        t.ufo = o;
        return true;
    }
    if (key == "shot") {
        NamedValues v{f, n, 3};
        TruthObject o;
        if (n < 3 || (f[1] != "ship" && f[1] != "saucer") || !v.position(o)) return false;
        o.fromShip = f[1] == "ship";
        v.get("vx", o.vx);
        v.get("vy", o.vy);
        appendBounded(t.shots, o, MAX_TRUTH_OBJECTS, t.dropped);
        return true;
    }
    if (key == "rock") {
        NamedValues v{f, n, 3};
        TruthObject o;
        if (n < 3 || !v.motion(o)) return false;
        if (f[2] == "large")
            o.sf = SF_LARGEST;
        else if (f[2] == "medium")
            o.sf = SF_MIDDLE;
        else if (f[2] == "small")
            o.sf = SF_SMALLEST;
        else
            return false;
        appendBounded(t.asteroids, o, MAX_TRUTH_OBJECTS, t.dropped);
        return true;
    }
    if (key == "shrapnel") {
        NamedValues v{f, n, 2};
        TruthObject o;
        if (n < 2 || !v.position(o)) return false;
        appendBounded(t.debris, o, MAX_TRUTH_OBJECTS, t.dropped);
        return true;
    }
    return true;  // a line of a kind the overlay does not draw
}

}  // namespace

void TruthReader::handleLine(std::string_view line) {
    if (cut_) return;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view f[MAX_FIELDS];
    const size_t n = splitFields(line, f, MAX_FIELDS);
    if (n == 0) return;
    if (n > MAX_FIELDS) {
        malformed_++;
        return;
    }
    if (f[0] == "frame") {
        if (frames_.size() == MAX_FILE_FRAMES) {
            cut_ = true;
            return;
        }
        TruthFrame t;
        if (n < 2 || !toInt(f[1], t.number)) {
            malformed_++;
            return;
        }
        // A wrong count is malformed, but the frame stays, so that later blocks keep
        // their pairing with the log.
        const NamedValues v{f, n, 2};
        bool wrong = false;
        v.getInt("score", t.score, wrong);
        v.getInt("ships", t.ships, wrong);
        v.getInt("wave", t.wave, wrong);
        if (wrong) malformed_++;
        frames_.push_back(std::move(t));
        return;
    }
    // Object lines before the first header belong to no frame.
    if (frames_.empty()) {
        const std::string_view k = f[0];
        if (k == "ship" || k == "saucer" || k == "shot" || k == "rock" || k == "shrapnel") malformed_++;
        return;
    }
    if (!parseInto(frames_.back(), f, n)) malformed_++;
}

void TruthReader::feed(const char* data, size_t size) {
    lines_.feed(data, size, [this](std::string_view line) { handleLine(line); });
}

std::vector<TruthFrame> TruthReader::finish() {
    lines_.finish([this](std::string_view line) { handleLine(line); });
    return std::move(frames_);
}

bool readTruthFile(const std::string& path, TruthFile& file) {
    TruthReader reader;
    const bool opened = feedFile(path, [&](const char* data, size_t size) {
        reader.feed(data, size);
        return !reader.cut();
    });
    file.frames = reader.finish();
    file.malformed = reader.malformedLines();
    file.cut = reader.cut();
    return opened;
}
