// mame_game.h: the arcade program running in MAME, as the game behind the UDP server.
// Asks MAME what it is and whether the ROM set will do, starts it with the plugin
// asteroids_arcade, takes a display list from it per frame, answers each with the bot's
// keys and the switches that start games, and ends it.
//
// Channels to the plugin (plugin/asteroids_arcade/init.lua has the messages):
//   plugin -> server  one TCP connection on loopback, the server listening; its first
//                     message carries the secret handed to this MAME in its environment,
//                     and no other connection is served
//   server -> plugin  MAME's standard input, one end of a socket pair: one answer per frame
// POSIX.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "arcade/game_watch.h"
#include "link/wire.h"
#include "server/frame_source.h"

namespace arcade {

// The five files of the `asteroid` set, as MAME looks for them.
extern const char* const ROM_FILES[5];
constexpr const char* MACHINE = "asteroid";

// The oldest MAME whose Lua has what the plugin uses (the machine, its devices and ports
// as properties); the one it was tried with.
constexpr int OLDEST_MAME = 227;  // 0.227
constexpr int TRIED_MAME = 251;   // 0.251
// A machine that sends no frame for this long is taken for stopped, and the run ends.
constexpr int MACHINE_SILENCE_SECONDS = 5;
// A question to MAME (-version, -showconfig, -verifyroms) that takes longer is given up.
constexpr int PROBE_SECONDS = 10;

struct MameOptions {
    const char* mame = nullptr;     // the MAME program; nullptr: mame on PATH, else /usr/games/mame
    const char* roms = nullptr;     // the folder that holds the set; nullptr: MAME's own rompath
    const char* plugins = nullptr;  // the folder that holds the plugin asteroids_arcade
    const char* program = "asteroids-arcade";  // names the server in its messages
    bool video = false;             // show MAME's window (headless otherwise)
    bool lockstep = false;          // MAME unthrottled, each frame waiting for the bot's answer
    uint64_t frames = 0;            // end after this many frames
    bool frameLimit = true;         // ... or no limit (with games)
    int games = 0;                  // end after this many games (0: no limit)
};

// The MAME program to run: `given`, or mame on PATH, or Debian's /usr/games/mame; empty
// when none is found.
std::string findMame(const char* given);

// What a `mame -verifyroms asteroid` said of the set, as one line: empty when MAME can run
// it; "" with `notes` set when it can but the files are not the arcade's.
std::string judgeRoms(const std::string& verifyOutput, const std::string& where, std::string& notes);

class MameGame : public server::FrameSource {
public:
    explicit MameGame(const MameOptions& options);
    ~MameGame() override;
    MameGame(const MameGame&) = delete;
    MameGame& operator=(const MameGame&) = delete;

    // Asks MAME its version and configuration, lets it judge the ROM set, starts it and
    // waits for the plugin's first frame. False, with `error` set, when that fails or a
    // stop signal came.
    bool start(std::string& error);
    // Ends MAME (asks the plugin, kills it by its id if that does not work). Called by the
    // destructor too.
    void finish();
    // The run failed in the game: MAME ended by itself or stopped sending frames, or no
    // game began. What happened is in `error`.
    bool failed(std::string& error) const;

    bool produce(uint8_t keys, uint8_t pingEcho) override;
    const uint8_t* datagram() const override { return reinterpret_cast<const uint8_t*>(&datagram_); }
    int clockDescriptor() const override { return options_.lockstep ? -1 : connection_; }
    bool frameReady() override;
    server::GameStatus status() const override;
    server::RunEnd end() const override;
    std::string describe() const override;

    const GameWatch& games() const { return watch_; }
    uint64_t frames() const { return frames_; }

private:
    using Clock = std::chrono::steady_clock;

    bool probe(std::string& error);  // version, paths, ROM set
    bool launch(std::string& error);  // MAME started, the plugin in
    bool admit(std::string& error);   // the plugin's connection, strangers refused
    bool readFrame(int timeoutMs);    // negative: no time limit
    bool takeBuffered();              // a whole frame from what has arrived
    bool receive(int waitMs);         // what has arrived, waiting up to waitMs (-1: for ever)
    void answer(uint8_t keys);        // the plugin's answer to the frame in hand
    void say(const std::string& text) const;
    std::string mameOutput() const;

    MameOptions options_;
    std::string mame_;
    std::string pluginsPath_;
    std::string where_;  // where MAME looks for the set, in words
    pid_t pid_ = -1;
    int listener_ = -1, connection_ = -1, control_ = -1;
    std::string secret_;
    std::string logPath_;
    bool lost_ = false;     // MAME went away by itself during the run
    bool stalled_ = false;  // ... or sent no frame for MACHINE_SILENCE_SECONDS
    std::string pluginError_;

    uint8_t in_[4096];
    size_t inBytes_ = 0;
    uint8_t list_[VECTOR_RAM_BYTES];
    bool inHand_ = false;  // a frame taken from MAME, not produced yet
    Clock::time_point answered_;  // when the last answer went out: MAME's silence counts from there
    uint8_t controlBits_ = 0;

    FrameDatagram datagram_{};
    uint64_t frames_ = 0;
    GameWatch watch_;
};

}  // namespace arcade
