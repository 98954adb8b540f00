// mame_game.h: the arcade program running in MAME, as the game behind the UDP server.
// Starts MAME with the plugin asteroids_arcade, takes a display list from it per frame,
// hands it the bot's keys and the switches that start games, and ends it.
//
// Channel to the plugin: one TCP connection on loopback, the server listening.
//   plugin -> server  'F' + 1024 bytes: a frame's list in the bot's layout
//                     'W': the plugin is waiting for an answer (the server is alive?)
//   server -> plugin  'K' keys control: the key byte; bit 0 coin, bit 1 1 player start,
//                     bit 7 wait for the answer to the next frame
//                     'Q': end the machine
// POSIX.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "arcade/game_watch.h"
#include "link/wire.h"
#include "server/frame_source.h"

namespace arcade {

// The five files of the `asteroid` set, as MAME looks for them.
extern const char* const ROM_FILES[5];
constexpr const char* MACHINE = "asteroid";

struct MameOptions {
    const char* mame = nullptr;     // the MAME program; nullptr: mame on PATH, else /usr/games/mame
    const char* roms = nullptr;     // the folder that holds asteroid/ or asteroid.zip
    const char* plugins = nullptr;  // the folder that holds the plugin asteroids_arcade
    bool video = false;             // show MAME's window (headless otherwise)
    bool lockstep = false;          // MAME unthrottled, each frame waiting for its answer
    uint64_t frames = 0;            // end after this many frames
    int games = 0;                  // end after this many games (0: no limit)
};

// Where MAME looks for the set under `roms`, and which files are missing; empty when the
// set is there (a zip file is taken as it is: MAME checks its content).
std::string missingRoms(const char* roms);

// The MAME program to run: `given`, or mame on PATH, or Debian's /usr/games/mame; empty
// when none is found.
std::string findMame(const char* given);

class MameGame : public server::FrameSource {
public:
    explicit MameGame(const MameOptions& options);
    ~MameGame() override;
    MameGame(const MameGame&) = delete;
    MameGame& operator=(const MameGame&) = delete;

    // Starts MAME and waits for the plugin's first frame. False, with `error` set, when
    // that fails.
    bool start(std::string& error);
    // Ends MAME (asks the plugin, kills it by its id if that does not work). Called by the
    // destructor too.
    void finish();
    // MAME ended by itself during the run; what it printed last is in `error`.
    bool failed(std::string& error) const;

    bool produce(uint8_t keys, uint8_t pingEcho) override;
    const uint8_t* datagram() const override { return reinterpret_cast<const uint8_t*>(&datagram_); }
    int clockDescriptor() const override { return options_.lockstep ? -1 : connection_; }
    bool frameReady() override;
    void keysArrived(uint8_t keys) override;
    server::GameStatus status() const override;
    server::RunEnd end() const override;
    std::string describe() const override;

    const GameWatch& games() const { return watch_; }
    uint64_t frames() const { return frames_; }

private:
    bool readFrame(int timeoutMs);  // negative: no time limit
    bool takeBuffered();  // a whole frame from what has arrived; skips waiting notes
    bool receive(int waitMs);       // what has arrived, waiting up to waitMs (-1: for ever)
    void sendKeys(uint8_t keys, bool wait);
    std::string mameOutput() const;

    MameOptions options_;
    std::string mame_;
    pid_t pid_ = -1;
    int listener_ = -1, connection_ = -1;
    std::string logPath_;
    bool ended_ = false;  // MAME is gone
    bool lost_ = false;   // ... by itself, during the run

    uint8_t in_[4096];
    size_t inBytes_ = 0;
    uint8_t list_[VECTOR_RAM_BYTES];
    bool inHand_ = false;   // a frame taken from MAME, not produced yet
    bool released_ = false; // real time: MAME told to run on its own
    uint8_t keys_ = 0, control_ = 0;

    FrameDatagram datagram_{};
    uint64_t frames_ = 0;
    GameWatch watch_;
};

}  // namespace arcade
