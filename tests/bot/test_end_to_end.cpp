// The built bot against a scripted server: a short scene played over loopback, with
// every key datagram and every log line checked against a reference worked out here.
//
// The reference below is written from the bot's rules in plain, direct form and shares
// no code with the bot: it is given the objects the scene drew (not the display list)
// and predicts the key byte and the log block of each frame. The scene has the ship
// turning towards a moving rock, a small rock that gets a shot timer, a saucer crossing,
// lost frames, a lagging ping echo, a burst of waiting frames, a stranger's datagram,
// list changes, a hyperspace jump and frames without the ship.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <sstream>

#include "support/process.h"
#include "support/udp.h"
#include "tools/list_builder.h"

namespace {

// ---------------------------------------------------------------------------------
// What the scene draws in one frame.
struct Rock {
    int x, y, type, sf;
};

// Both sides of the test start from this: draw turns it into a display list for the bot, and the
// reference reads it directly. The ship's direction is the difference of the two strokes.
struct Picture {
    std::vector<Rock> rocks;
    bool ship = false;
    int shipX = 0, shipY = 0, shipDx = 0, shipDy = 0;
    int stroke1Dx = 0, stroke1Dy = 0, stroke2Dx = 0, stroke2Dy = 0;
    bool ufo = false;
    int ufoX = 0, ufoY = 0, ufoSf = 0;
    std::vector<std::pair<int, int>> shots;
};

// ---------------------------------------------------------------------------------
// The reference.
namespace ref {

// Heading in degrees for the turn-step counts the scene can reach.
// clang-format off
const float HEADING_LOW[48] = {
    0.0f,   3.6f,   8.2f,   12.7f,  16.5f,  21.2f,  25.2f,  29.5f,  33.5f,  37.8f,  41.7f,  46.2f,
    50.8f,  55.3f,  59.4f,  63.4f,  67.5f,  71.6f,  76.1f,  79.9f,  84.5f,  89.1f,  92.8f,  97.2f,
    101.8f, 105.5f, 110.2f, 114.1f, 118.1f, 122.8f, 126.7f, 131.1f, 135.0f, 139.4f, 143.3f, 147.9f,
    151.9f, 156.6f, 160.7f, 164.5f, 169.2f, 172.8f, 177.3f, 181.9f, 185.5f, 189.9f, 194.5f, 198.2f};
const float HEADING_HIGH[16] = {292.1f, 296.1f, 300.2f, 304.7f, 309.2f, 313.8f, 317.5f, 322.2f,
// clang-format on
                            325.8f, 329.8f, 334.7f, 338.8f, 342.7f, 347.2f, 351.1f, 355.5f};

// Steps run from 0 to 255, so one right turn from 0 lands on 255, at 355.5 degrees. Steps 48 to
// 239 have no entry and fail the test.
float degreesAtStep(int step) {
    if (step < 48) return HEADING_LOW[step];
    if (step >= 240) return HEADING_HIGH[step - 240];
    ADD_FAILURE() << "the scene turned to step " << step << ", beyond the steps this test knows";
    return 0.0f;
}

std::string format(const char* f, ...) {
    char buffer[256];
    va_list args;
    va_start(args, f);
    std::vsnprintf(buffer, sizeof buffer, f, args);
    va_end(args);
    return buffer;
}

// Shortest signed distance on an axis that wraps, in the range -period/2 to period/2 - 1: with
// period 1024, 600 becomes -424 and 512 becomes -512.
int wrap(int d, int period) {
    while (d < -period / 2) d += period;
    while (d >= period / 2) d -= period;
    return d;
}

// Folds one more move into the mean of n earlier ones: n = 1, v = -1, d = -2 gives -3 / 2 = -1.5.
// With n = 0 the old mean drops out. Where the sum is rounded to float matters, as the log prints
// six decimals.
float average(int n, float v, int d) {
    const float sum = static_cast<float>(static_cast<double>(n) * static_cast<double>(v) + d);
    return static_cast<float>(static_cast<double>(sum) / (n + 1));
}

// Moves beyond 49 units are not averaged. A rock crossing the screen edge, say from 1023 to 0,
// moves by -1023 here, since the difference is not wrapped, and keeps its old velocity.
bool small(int d) { return d >= -49 && d <= 49; }

// A slot belongs to a place in the list, not to a rock: position, type and sf are overwritten by
// each frame's picture, while velocity and timer carry over.
struct Slot {
    int x = 0, y = 0, type = 0, sf = 0;
    float vx = 0, vy = 0, timer = 0;
};

// Holds the state carried between frames. iterate must be called once per answered key, in order,
// as its counters, averages and turn backlog build on the previous call.
class Bot {
public:
    uint8_t iterate(const Picture& p, int frameNo, int echo, std::string& log) {
        frameCounter_++;
        ping_ = (ping_ + 1) % 256;
        expected_ = (expected_ + 1) % 256;
        if (frameNo != expected_ || echo != ping_) {
            // Brings the byte difference into -128 to 127, so it survives the wrap: frame 2 where
            // 255 was expected gives (2 - 255 + 256) % 256 = 3 lost frames.
            int diff = (frameNo - expected_ + 256) % 256;
            if (diff > 127) diff -= 256;
            int latency = (ping_ - echo + 256) % 256;
            if (latency > 127) latency -= 256;
            log += format("Latenz %d. %d Frames verloren. diff=%d\n", latency, diff, diff);
            // Each lost frame counts as one more step of the last turn sent, so three lost during
            // a left turn add 3.
            backlog_ += diff * lastTurn_;
            expected_ = frameNo;
        }

        // What the screen shows; velocities and timers stay in their slots.
        count_ = static_cast<int>(p.rocks.size());
        for (int i = 0; i < count_; i++) {
            slots_[i].x = p.rocks[i].x;
            slots_[i].y = p.rocks[i].y;
            slots_[i].type = p.rocks[i].type;
            slots_[i].sf = p.rocks[i].sf;
        }
        if (p.ship) {
            shipX_ = p.shipX;
            shipY_ = p.shipY;
            shipDx_ = p.shipDx;
            shipDy_ = p.shipDy;
        }
        if (p.ufo) {
            ufoX_ = p.ufoX;
            ufoY_ = p.ufoY;
            ufoSf_ = p.ufoSf;
        }

        if (havePrevious_) {
            bool same = count_ == prevCount_;
            for (int i = 0; same && i < count_; i++)
                same = slots_[i].sf == prev_[i].sf || slots_[i].type == prev_[i].type;
            if (same) {
                if (samples_ > 1000) samples_ = 100;
                for (int i = 0; i < count_; i++) {
                    const int dx = slots_[i].x - prev_[i].x, dy = slots_[i].y - prev_[i].y;
                    if (small(dx) && small(dy)) {
                        slots_[i].vx = average(samples_, slots_[i].vx, dx);
                        slots_[i].vy = average(samples_, slots_[i].vy, dy);
                    }
                }
                samples_++;
                log += "### neue asteroiden ###\nAsteroiden Array scheint ok zu sein!\n";
                for (int i = 0; i < count_; i++)
                    log += format("Asteroid[%d] (%d|%d) type=%d sf=%d vx=%f vy=%f\n", i, slots_[i].x, slots_[i].y,
                                  slots_[i].type, slots_[i].sf, slots_[i].vx, slots_[i].vy);
            } else {
                // After a change the slots may hold other rocks. With samples_ at 0 the next
                // average ignores the old velocities, and a false havePrevious_ makes decide hold
                // back its aim for this frame; it is set again at the end of iterate.
                samples_ = 0;
                for (int i = 0; i < count_; i++) slots_[i].timer = 0;
                havePrevious_ = false;
            }
            for (int i = 0; i < count_; i++)
                if (slots_[i].timer > 0) slots_[i].timer = static_cast<float>(slots_[i].timer - 1.0);
        } else {
            samples_ = 0;
            for (int i = 0; i < count_; i++) slots_[i].timer = 0;
        }

        // The previous saucer position is stored only in frames that show the ship too. The first
        // move after tracking begins is averaged with n = 0 and so replaces the old velocity.
        if (ufoTracked_) {
            const int dx = ufoX_ - ufoPrevX_, dy = ufoY_ - ufoPrevY_;
            if (ufoSamples_ > 50) ufoSamples_ = 0;
            if (small(dx) && small(dy)) {
                const int n = ufoSamples_++;
                ufoVx_ = average(n, ufoVx_, dx);
                ufoVy_ = average(n, ufoVy_, dy);
            }
        } else {
            ufoSamples_ = 0;
        }

        uint8_t keys = 0x40;
        for (int i = 0; i < count_; i++)
            log += format(">ast %d %d %d %d %d %f %f\n", i, slots_[i].x, slots_[i].y, slots_[i].type, slots_[i].sf,
                          slots_[i].vx, slots_[i].vy);
        for (size_t i = 0; i < p.shots.size(); i++)
            log += format(">shot %d %d %d\n", static_cast<int>(i), p.shots[i].first, p.shots[i].second);

        // A turn shows only when the direction vector changes, so turns collect in backlog_ until
        // then and are applied together. In the scene's first frame the saved 1536 matches
        // nothing, so step 0 plus backlog 0 is taken.
        if (shipDx_ == savedDx_ && shipDy_ == savedDy_) {
            step_ = savedStep_;
        } else {
            // The second modulo keeps the step in 0 to 255 for right turns too: 0 - 1 becomes 255.
            step_ = ((step_ + backlog_) % 256 + 256) % 256;
            backlog_ = 0;
        }
        heading_ = degreesAtStep(step_);
        if (heading_ > 180.0f) heading_ = static_cast<float>(heading_ - 360.0);

        if (p.ship) {
            log += format(">ship %d %d %d %d 0.000000 0.000000 %f\n", shipX_, shipY_, shipDx_, shipDy_, heading_);
            if (p.ufo) {
                log += format(">ufo %d %d %d %f %f\n", ufoX_, ufoY_, ufoSf_, ufoVx_, ufoVy_);
                ufoPrevX_ = ufoX_;
                ufoPrevY_ = ufoY_;
                ufoTracked_ = true;
            } else {
                ufoTracked_ = false;
            }
            savedDx_ = shipDx_;
            savedDy_ = shipDy_;
            savedStep_ = step_;
            keys = decide(p.ufo, log);
        }

        for (int i = 0; i < count_; i++) prev_[i] = slots_[i];
        prevCount_ = count_;
        havePrevious_ = true;
        log += ">eof\n";
        return keys;
    }

    int step() const { return step_; }

private:
    struct Hit {
        double t, X, Y, a;
    };

    // Finds the time t at which a shot of squared speed 63.5, fired now, meets the target: |d + v
    // * t| = sqrt(63.5) * t, a quadratic in t. For a still rock at dx = 100, dy = 0 the root is
    // 796.87 and t = 796.87 / 63.5 = 12.549. X and Y are the shot velocity that gets there, a its
    // angle from the heading in degrees.
    Hit solve(int x, int y, float vx, float vy) const {
        const int dx = wrap(x - shipX_, 1024), dy = wrap(y - shipY_, 768);
        const float vx2 = static_cast<float>(static_cast<double>(vx) * vx);
        const float vy2 = static_cast<float>(static_cast<double>(vy) * vy);
        const double d = 2.0 * vx * vy * dx * dy - static_cast<double>(dx * dx) * (vy2 - 63.5) -
                         static_cast<double>(dy * dy) * (vx2 - 63.5);
        // For a target too fast to be reached d can be negative and the root NaN, which decide
        // rejects with isfinite.
        const float root = static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(d))));
        Hit h;
        h.t = -((dx * static_cast<double>(vx) + root) + dy * static_cast<double>(vy)) /
              ((static_cast<double>(vy2) + vx2) - 63.5);
        h.X = (dx + vx * h.t) / h.t;
        h.Y = (dy + vy * h.t) / h.t;
        double a = std::atan2(h.Y, h.X) * 180.0 / 3.141592653589793 - heading_;
        if (a > 180.0) a -= 360.0;  // the same as -(360 - |a|) for positive a
        if (a < -180.0) a += 360.0;
        h.a = a;
        return h;
    }

    // Tests in a fixed order: jump, hold after a list change, aim, turn, fire. The first two
    // return before the >dctx line, so those frames log no decision.
    uint8_t decide(bool ufoOnScreen, std::string& log) {
        // Indexed by sf and subtracted from the squared distance, which widens the danger zone.
        // The limit of 729 is 27 squared; sf 0 raises it to 2329, about 48 units, and sf 15 to
        // 1129, about 34.
        const int margins[16] = {1600, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 400};
        int danger = 2147483647;
        for (int i = 0; i < count_; i++) {
            const int dx = wrap(slots_[i].x - shipX_, 1024), dy = wrap(slots_[i].y - shipY_, 768);
            danger = std::min(danger, dx * dx + dy * dy - margins[slots_[i].sf]);
        }
        if (ufoOnScreen) {
            const int dx = wrap(ufoX_ - shipX_, 1024), dy = wrap(ufoY_ - shipY_, 768);
            const int margin = ufoSf_ == 15 ? 240 : ufoSf_ == 14 ? 60 : 0;
            danger = std::min(danger, dx * dx + dy * dy - margin);
        }
        if (danger < 729) return 0x41;
        if (!havePrevious_) return 0x40;

        tolerance_ = 2.0;
        // With no target r stays at 180.1, above every tolerance, so the ship turns left. The
        // >dctx line then repeats the members left by the last aim.
        double best = 1000000.0, r = static_cast<double>(180.1f);
        auto take = [&](const Hit& h) {
            r = h.a;
            angleDelta_ = h.a;
            aimX_ = h.X;
            aimY_ = h.Y;
            hitTime_ = h.t;
            aimShipX_ = shipX_;
            aimShipY_ = shipY_;
        };
        if (ufoOnScreen) {
            const Hit h = solve(ufoX_, ufoY_, ufoVx_, ufoVy_);
            if (std::isfinite(h.t) && h.t > 0) {
                // The cost adds the turn, in units of 4.5 degrees, to the flight time, and the
                // saucer gets 45 off: 9 degrees and 20 frames cost 2 + 20 - 45 = -23. Rock costs
                // are above 0, so a rock can win only when the saucer's own sum exceeds 45.
                best = std::fabs(h.a / 4.5) + h.t - 45.0;
                take(h);
                // -1 keeps a shot at the saucer from setting a rock's timer. targetX_ and targetY_
                // are left alone, so the log goes on showing the last rock aimed at.
                targetIndex_ = -1;
            }
        }
        for (int i = 0; i < count_; i++) {
            // A rock with a shot on its way is passed over, unless it is the only one on screen.
            if (slots_[i].timer > 0 && count_ > 1) continue;
            const Hit h = solve(slots_[i].x, slots_[i].y, slots_[i].vx, slots_[i].vy);
            if (!(std::isfinite(h.t) && h.t > 0)) continue;
            const double c = std::fabs(h.a / 4.5) + h.t;
            if (!(c < best)) continue;
            best = c;
            take(h);
            targetX_ = slots_[i].x;
            targetY_ = slots_[i].y;
            targetIndex_ = i;
            if (slots_[i].sf == 0) tolerance_ = 4.0;
            if (slots_[i].sf == 15) tolerance_ = 2.8;
            if (slots_[i].sf == 14) tolerance_ = 1.8;
        }
        log += format(">dctx %d %d %f %f %f %f %d %d\n", targetX_, targetY_, aimX_, aimY_, hitTime_, angleDelta_,
                      aimShipX_, aimShipY_);

        if (r < -tolerance_) {
            backlog_--;
            lastTurn_ = -1;
            return 0x48;
        }
        if (r > tolerance_) {
            backlog_++;
            lastTurn_ = 1;
            return 0x50;
        }
        lastTurn_ = 0;
        // Fires on even iterations only. A target with sf 14 then gets the flight time as its
        // timer: 12.5 keeps it out of the choice for the next 12 frames while other rocks are
        // there.
        if (frameCounter_ % 2 != 0) return 0x40;
        if (targetIndex_ >= 0 && slots_[targetIndex_].sf == 14)
            slots_[targetIndex_].timer = static_cast<float>(hitTime_);
        return 0x42;
    }

    long frameCounter_ = 0;
    int ping_ = 0, expected_ = 0;
    Slot slots_[100], prev_[100];
    int count_ = 0, prevCount_ = 0, samples_ = 0;
    bool havePrevious_ = false;
    int shipX_ = 0, shipY_ = 0, shipDx_ = 0, shipDy_ = 0;
    int ufoX_ = 0, ufoY_ = 0, ufoSf_ = 0, ufoPrevX_ = 0, ufoPrevY_ = 0, ufoSamples_ = 0;
    float ufoVx_ = 0, ufoVy_ = 0;
    bool ufoTracked_ = false;
    int step_ = 0, backlog_ = 0, lastTurn_ = 0, savedDx_ = 1536, savedDy_ = 0, savedStep_ = 0;
    float heading_ = 0;
    double tolerance_ = 0, angleDelta_ = 0, aimX_ = 0, aimY_ = 0, hitTime_ = 0;
    int aimShipX_ = 0, aimShipY_ = 0, targetX_ = 0, targetY_ = 0, targetIndex_ = 0;
};

}  // namespace ref

// ---------------------------------------------------------------------------------
// The scene: world frame t, and the ship's turn count from the keys received.
Picture scene(int t, int turns) {
    Picture p;
    p.rocks.push_back({532 + t, 484, 2, 15});           // drifts right above the ship
    if (t < 50) p.rocks.push_back({412, 384, 3, 14});   // small, behind the ship
    // The offset (8, -4) from the ship gives 64 + 16 - 1600, far below 729, so the hyperspace key
    // is due.
    if (t >= 70 && t <= 71) p.rocks.push_back({520, 380, 4, 0});  // lands on the ship
    if (t >= 15 && t <= 28) {
        p.ufo = true;
        p.ufoX = 100 + 3 * (t - 15);
        p.ufoY = 600 - (t - 15);
        p.ufoSf = 15;
    }
    if (t < 72 || t > 74) {
        // From frame 60 on, the outline changes only every second step.
        const int q = t < 60 ? turns : turns >= 0 ? turns / 2 : -((1 - turns) / 2);
        p.ship = true;
        p.shipX = 512;
        p.shipY = 384;
        // Only this stroke follows q, so the direction vector is (10 + q, 14). From frame 60 on q
        // is turns halved and rounded down, 3 giving 1 and -3 giving -2, so the backlog must add
        // up two turns per visible change.
        p.stroke1Dx = 20 + q;
        p.stroke1Dy = 7;
        p.stroke2Dx = 10;
        p.stroke2Dy = -7;
        p.shipDx = p.stroke1Dx - p.stroke2Dx;
        p.shipDy = p.stroke1Dy - p.stroke2Dy;
    }
    if (t % 3 != 0) p.shots.push_back({600 + 5 * (t % 7), 300});
    if (t % 4 == 1) p.shots.push_back({100, 700 - t});
    return p;
}

// Type picks the shape, and types start at 1. The 1024 bytes of the list are followed by the frame
// number and the echo as one byte each, 1026 in all.
std::vector<uint8_t> draw(const Picture& p, int frameNo, int echo) {
    ListBuilder list(frameNo % 2 ? 0xE201 : 0xE001);
    for (const Rock& r : p.rocks) {
        static const int shapes[5] = {0, 0x8F3, 0x8FF, 0x90D, 0x91A};
        list.labs(r.x, r.y, r.sf).jsrl(shapes[r.type]);
    }
    if (p.ufo) list.labs(p.ufoX, p.ufoY, p.ufoSf).jsrl(0x929);
    if (p.ship) {
        list.labs(p.shipX, p.shipY, 0).shipStroke(p.stroke1Dx, p.stroke1Dy).shipStroke(p.stroke2Dx, p.stroke2Dy);
        list.vctr(-8, 4, 12).vctr(3, -9, 12);  // the rest of the outline
    }
    for (const auto& s : p.shots) list.labs(s.first, s.second, 0).dot();
    list.labs(100, 876, 1).jsrl(0xADD).jsrl(0xB2C).svec(0x123).halt();  // the score
    std::vector<uint8_t> d(list.bytes(), list.bytes() + 1024);
    d.push_back(static_cast<uint8_t>(frameNo));
    d.push_back(static_cast<uint8_t>(echo));
    return d;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

TEST(EndToEnd, ScriptedSceneMatchesReferenceFrameByFrame) {
    const std::string address = "127.0.0.13";
    UdpPeer server(address, 1979);
    UdpPeer stranger("127.0.0.14", 1979);
    ASSERT_TRUE(server.bound() && stranger.bound());
    ChildProcess bot(BOT_PATH, {address, "log"});

    std::vector<uint8_t> key;
    ASSERT_TRUE(server.receive(key, 5000));
    ASSERT_EQ(key, (std::vector<uint8_t>{'q', 'z', 'm', 'a', 'm', 'e', 0x40, 1}));

    ref::Bot reference;
    std::string expectedLog;
    // t is the server's frame number and i the bot's iteration; they part at the lost frames and
    // the burst. turns follows the keys the bot really sent.
    int t = 0, turns = 0, lastPing = 1;
    int turnedLeft = 0, fired = 0, jumped = 0;
    const int ITERATIONS = 85;
    for (int i = 1; i <= ITERATIONS; i++) {
        SCOPED_TRACE("iteration " + std::to_string(i));
        int echo = lastPing;
        if (i == 20) t += 3;          // three frames lost on the way
        if (i == 26) echo = lastPing - 1;  // the server has not seen the last key yet
        std::vector<std::vector<uint8_t>> sends;
        Picture used;
        const int frames = i == 30 ? 3 : 1;  // a burst: three frames waiting at once
        for (int k = 0; k < frames; k++) {
            used = scene(++t, turns);
            sends.push_back(draw(used, t, echo));
        }
        if (i == 35) {
            // A stranger's frame with a rock on the ship: the bot must not read it.
            Picture fake = scene(t, turns);
            // A bot that read this would answer with the jump key 0x41, and the key check below
            // would fail.
            fake.rocks.push_back({512, 384, 1, 0});
            ASSERT_TRUE(stranger.sendToPeerOf(server, draw(fake, t, echo)));
        }
        // All three frames must be waiting before the bot reads again, so that it answers once, to
        // the last; the reference gets only that picture and sees diff=2.
        if (frames > 1) bot.pause();
        for (const auto& d : sends) ASSERT_TRUE(server.reply(d));
        if (frames > 1) bot.resume();

        const uint8_t expectedKeys = reference.iterate(used, t % 256, echo, expectedLog);
        ASSERT_TRUE(server.receive(key, 5000)) << "no answer; bot says: " << bot.errors();
        ASSERT_EQ(key.size(), 8u);
        EXPECT_EQ(key[7], (i + 1) % 256) << "ping";
        EXPECT_EQ(key[6], expectedKeys) << "keys";
        lastPing = key[7];
        turns += (key[6] & 0x10 ? 1 : 0) - (key[6] & 0x08 ? 1 : 0);
        turnedLeft += key[6] == 0x50;
        fired += key[6] == 0x42;
        jumped += key[6] == 0x41;
    }
    // The scene is only a test if it made the bot do each thing.
    EXPECT_GT(turnedLeft, 5);
    EXPECT_GT(fired, 5);
    EXPECT_GE(jumped, 1);

    // A datagram of the wrong length ends the bot; exit flushes what it wrote.
    ASSERT_TRUE(server.reply(std::vector<uint8_t>(1027, 0)));
    ASSERT_EQ(bot.waitExit(5000), 1);
    const std::string& out = bot.output();
    const size_t loopStart = out.find("\n\n");
    ASSERT_NE(loopStart, std::string::npos);
    const std::vector<std::string> got = lines(out.substr(loopStart + 2));
    const std::vector<std::string> want = lines(expectedLog);
    // Lines are compared before the counts so that the first difference is named; min keeps the
    // index inside both lists.
    for (size_t n = 0; n < std::min(got.size(), want.size()); n++)
        ASSERT_EQ(got[n], want[n]) << "first difference at log line " << n + 1;
    EXPECT_EQ(got.size(), want.size());
    EXPECT_NE(expectedLog.find(">ufo "), std::string::npos);
    EXPECT_NE(expectedLog.find("Latenz 0. 3 Frames verloren. diff=3"), std::string::npos);
    EXPECT_NE(expectedLog.find("Latenz 0. 2 Frames verloren. diff=2"), std::string::npos);
    EXPECT_NE(expectedLog.find("Latenz 1. 0 Frames verloren. diff=0"), std::string::npos);
}
