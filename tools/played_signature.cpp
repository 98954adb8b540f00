#include "tools/played_signature.h"

#include <chrono>
#include <memory>

#include "sim/session.h"
#include "tools/played_bot.h"

namespace {

// The sessions: long enough for a few waves, the saucers, thrust and escapes; one with
// keys a frame late and one two frames late, as the bot must play them. (Lost frames are
// in the signature over the recordings; here the bot would report each one.)
struct PlayedSession {
    uint32_t seed;
    int keyDelay;
};
constexpr PlayedSession SESSIONS[] = {{11, 0}, {12, 1}, {13, 2}};
constexpr uint64_t SESSION_FRAMES = 4000;

}  // namespace

ReplaySummary signPlay(const char* botName) {
    ReplaySummary out;
    const std::unique_ptr<PlayedBot> bot = makePlayedBot(botName);
    if (!bot) return out;
    Fnv1a hash;
    const auto start = std::chrono::steady_clock::now();
    for (const PlayedSession& p : SESSIONS) {
        sim::SessionOptions options;
        options.game.seed = p.seed;
        options.frames = SESSION_FRAMES;
        options.keyDelay = p.keyDelay;
        sim::Session session(options);
        const KeyDatagram* keys = &bot->reset();
        for (;;) {
            hash.add(keys->keys);
            if (!session.produce(keys->keys, keys->ping)) break;
            keys = &bot->play(session.frame());
            out.frames++;
        }
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.signature = foldSignature(hash.value);
    return out;
}
