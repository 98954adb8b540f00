// check_viewer.h: the checks the viewer's fuzz targets run on every input, kept apart so
// that the saved inputs replay through the same code in an ordinary test build.
//
// An input is two bytes that choose how the stream is cut, then the stream. The stream
// is read once in one piece and once in chunks of random sizes, as a pipe delivers it:
// both readings must give the same frames and counts, and every frame must keep within
// its bounds. With VIEWER_FUZZ_DRAWS (SDL built), the first frames are also drawn.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/log_reader.h"
#include "viewer/truth_reader.h"

#ifdef VIEWER_FUZZ_DRAWS
#include "viewer/render.h"
#endif

namespace viewer_fuzz {

constexpr size_t DRAWN_FRAMES = 8;  // per input, so that one input stays fast

// Chunk sizes from 1 to a limit chosen by the first byte, in an order drawn from the
// second (splitmix64).
class Chunks {
public:
    Chunks(uint8_t limit, uint8_t seed) : state_(seed), limit_(LIMITS[limit & 7]) {}
    size_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return 1 + static_cast<size_t>((z ^ (z >> 31)) % limit_);
    }

private:
    static constexpr uint64_t LIMITS[8] = {1, 2, 7, 64, 500, 4096, 65536, 1 << 20};
    uint64_t state_, limit_;
};

// Hands `stream` to feed(data, size) in the chunks the input's first two bytes choose.
template <typename Feed>
void feedInChunks(const uint8_t* data, size_t size, Feed&& feed) {
    if (size < 2) return;
    Chunks chunks(data[0], data[1]);
    const char* stream = reinterpret_cast<const char*>(data) + 2;
    for (size_t at = 0, length = size - 2; at < length;) {
        const size_t n = std::min(chunks.next(), length - at);
        feed(stream + at, n);
        at += n;
    }
}

inline std::string_view streamOf(const uint8_t* data, size_t size) {
    return size < 2 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2);
}

// Values written out to the bit (%a), so that equal text means equal frames.
class Text {
public:
    Text& operator<<(long long v) { return put("%lld ", v); }
    Text& operator<<(double v) { return put("%a ", v); }
    Text& operator<<(const std::string& s) {
        text_ += s + " ";
        return *this;
    }
    const std::string& str() const { return text_; }

private:
    template <typename V>
    Text& put(const char* format, V v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, format, v);
        text_ += buffer;
        return *this;
    }
    std::string text_;
};

inline std::string describe(const LogFrame& f) {
    Text t;
    t << (long long)f.number << (long long)f.dropped;
    for (const LogAsteroid& a : f.asteroids)
        t << (long long)a.index << (long long)a.x << (long long)a.y << (long long)a.type << (long long)a.sf
          << double(a.vx) << double(a.vy);
    for (const LogShot& s : f.shots) t << (long long)s.index << (long long)s.x << (long long)s.y;
    if (f.hasShip)
        t << std::string("ship") << (long long)f.ship.x << (long long)f.ship.y << (long long)f.ship.dx
          << (long long)f.ship.dy << double(f.ship.heading);
    if (f.hasUfo)
        t << std::string("ufo") << (long long)f.ufo.x << (long long)f.ufo.y << (long long)f.ufo.sf
          << double(f.ufo.vx) << double(f.ufo.vy);
    if (f.hasDecision) {
        const LogDecision& d = f.decision;
        t << std::string("dctx") << (long long)d.targetX << (long long)d.targetY << d.aimX << d.aimY << d.hitTime
          << d.angleDelta << (long long)d.shipX << (long long)d.shipY;
    }
    for (const LatencyEvent& e : f.latency) t << (long long)e.latency << (long long)e.lost << (long long)e.diff;
    return t.str();
}

inline std::string describe(const TruthFrame& f) {
    Text t;
    t << (long long)f.number << (long long)f.score << (long long)f.ships << (long long)f.wave << f.shipState
      << (long long)f.hasShip << f.shipX << f.shipY << f.shipHeading << (long long)f.dropped;
    auto objects = [&](const std::vector<TruthObject>& list) {
        t << (long long)list.size();
        for (const TruthObject& o : list)
            t << o.x << o.y << o.vx << o.vy << (long long)o.sf << (long long)o.fromShip;
    };
    objects(f.asteroids);
    objects(f.shots);
    objects(f.debris);
    if (f.hasUfo) objects({f.ufo});
    return t.str();
}

#ifdef VIEWER_FUZZ_DRAWS
// One small picture for all inputs: drawing must take any frame without a fault.
inline void draw(const LogFrame* frame, const TruthFrame* truth) {
    static SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 320, 192, 32, SDL_PIXELFORMAT_RGB888);
    static SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    PanelInfo panel;
    panel.status = {"FRAME"};
    drawScene(renderer, 320, 192, frame, truth, panel);
}
#endif

inline std::string checkViewerLog(const uint8_t* data, size_t size) {
    const std::string_view stream = streamOf(data, size);
    LogReader one;
    one.feed(stream.data(), stream.size());
    one.finish();
    std::vector<std::string> whole;
    std::string wrong;
    LogFrame f;
    while (one.takeFrame(f)) {
        if (f.number != static_cast<int>(whole.size())) wrong = "frames out of order";
        if (f.asteroids.size() > MAX_FRAME_ASTEROIDS || f.shots.size() > MAX_FRAME_SHOTS ||
            f.latency.size() > MAX_FRAME_EVENTS)
            wrong = "a frame past its bounds";
#ifdef VIEWER_FUZZ_DRAWS
        const FrameAim aim = aimOf(f);
        if (aim.target != TargetKind::None && !(std::isfinite(aim.hitX) && std::isfinite(aim.hitY)))
            wrong = "an aim without a finite intercept";
        if (whole.size() < DRAWN_FRAMES) draw(&f, nullptr);
#endif
        whole.push_back(describe(f));
    }
    if (!wrong.empty()) return wrong;

    // As live input takes it: frames taken after every chunk.
    LogReader pieces;
    std::vector<std::string> chunked;
    auto takeAll = [&] {
        while (pieces.takeFrame(f)) chunked.push_back(describe(f));
    };
    feedInChunks(data, size, [&](const char* chunk, size_t n) {
        pieces.feed(chunk, n);
        takeAll();
    });
    pieces.finish();
    takeAll();
    if (whole != chunked) return "frames differ with the chunk sizes";
    if (one.malformedLines() != pieces.malformedLines()) return "malformed lines differ with the chunk sizes";
    return "";
}

inline std::string checkViewerTruth(const uint8_t* data, size_t size) {
    const std::string_view stream = streamOf(data, size);
    TruthReader one;
    one.feed(stream.data(), stream.size());
    const std::vector<TruthFrame> frames = one.finish();
    TruthReader pieces;
    feedInChunks(data, size, [&](const char* chunk, size_t n) { pieces.feed(chunk, n); });
    const std::vector<TruthFrame> other = pieces.finish();
    if (frames.size() != other.size()) return "frame counts differ with the chunk sizes";
    if (one.malformedLines() != pieces.malformedLines()) return "malformed lines differ with the chunk sizes";
    for (size_t i = 0; i < frames.size(); i++) {
        const TruthFrame& f = frames[i];
        if (describe(f) != describe(other[i])) return "frames differ with the chunk sizes";
        if (f.asteroids.size() > MAX_TRUTH_OBJECTS || f.shots.size() > MAX_TRUTH_OBJECTS ||
            f.debris.size() > MAX_TRUTH_OBJECTS)
            return "a frame past its bounds";
        if (f.hasShip && !(f.shipHeading > -180.0 && f.shipHeading <= 180.0)) return "a heading out of range";
#ifdef VIEWER_FUZZ_DRAWS
        if (i < DRAWN_FRAMES) draw(nullptr, &f);
#endif
    }
    return "";
}

}  // namespace viewer_fuzz
