// truth_reader.h: reads the simulated server's true game state (asteroids-sim --truth).
//
// One block per frame, opened by its header line; one object a line, values named:
//     frame N phase P score S ships L wave W rocks R
//     ship STATE x X y Y vx VX vy VY dir D         STATE alive, hyperspace, exploding, ...
//     saucer large|small x X y Y vx VX vy VY
//     saucer exploding x X y Y frames F
//     shot ship|saucer I x X y Y vx VX vy VY ticks T
//     rock I small|medium|large shape K x X y Y vx VX vy VY
//     shrapnel I x X y Y frames F
// Positions are screen units (y up), velocities screen units per frame, dir 256 per turn
// counter-clockwise from +x. Unknown lines and unknown names are passed over, so the
// format can grow; a known line without its values is counted as malformed and skipped.
// Each list of a frame stops at MAX_TRUTH_OBJECTS (the arcade has room for far fewer);
// objects past that are dropped and counted.
//
// The overlay puts block k of the truth beside block k of the bot's log; that pairing
// holds for lock-step runs without loss and for replays of a recording. No SDL here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/text_fields.h"

constexpr size_t MAX_TRUTH_OBJECTS = 100;

struct TruthObject {
    double x = 0, y = 0, vx = 0, vy = 0;
    int sf = 0;          // scale factor of its size as the display list writes it
    bool fromShip = false;  // shots: fired by the ship, else by the saucer
};

struct TruthFrame {
    long number = 0;  // the simulator's frame count from the header
    long score = 0, ships = 0, wave = 0;
    std::string shipState;  // empty when the block has no ship line
    bool hasShip = false;   // the ship is on screen (state alive)
    double shipX = 0, shipY = 0, shipHeading = 0;  // heading in degrees, -180..180
    std::vector<TruthObject> asteroids;
    bool hasUfo = false;
    TruthObject ufo;
    std::vector<TruthObject> shots;
    std::vector<TruthObject> debris;  // exploding rocks: no longer asteroids, still drawn
    size_t dropped = 0;               // objects past the bound of their list
};

class TruthReader {
public:
    // Adds raw bytes, in any split; a trailing '\r' of a line is ignored.
    void feed(const char* data, size_t size);
    // Ends the input and returns every frame read, at most MAX_FILE_FRAMES.
    std::vector<TruthFrame> finish();
    size_t malformedLines() const { return malformed_ + lines_.overlongLines(); }
    // True when frames past MAX_FILE_FRAMES came; they and their lines are not read.
    bool cut() const { return cut_; }

private:
    void handleLine(std::string_view line);

    LineSplitter lines_;
    std::vector<TruthFrame> frames_;
    size_t malformed_ = 0;
    bool cut_ = false;
};

struct TruthFile {
    std::vector<TruthFrame> frames;
    size_t malformed = 0;
    bool cut = false;
};

// Reads a whole truth file; false if it cannot be opened.
bool readTruthFile(const std::string& path, TruthFile& file);
