// truth_reader.h: reads the simulated server's true game state, one block per frame.
//
// The overlay puts frame k of the truth beside frame k of the bot's log; that pairing
// holds for lock-step runs without loss and for replays of a recording.
//
// Text lines, one object a line, positions in screen units (x 0..1023, y 128..895,
// y up), velocities in screen units per frame:
//     frame N                a new frame begins
//     ship X Y HEADING       heading in degrees, counter-clockwise from +x
//     ast X Y SF VX VY       SF the scale factor of its size: 0 large, 15 medium, 14 small
//     ufo X Y SF VX VY       SF 15 large saucer, 14 small
//     shot X Y
// Other lines are passed over; a malformed object line is counted and skipped.
// No SDL here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TruthObject {
    double x, y;
    int sf;
    double vx, vy;
};

struct TruthFrame {
    bool hasShip = false;
    double shipX = 0, shipY = 0, shipHeading = 0;
    std::vector<TruthObject> asteroids;
    bool hasUfo = false;
    TruthObject ufo{};
    std::vector<TruthObject> shots;  // sf, vx, vy unused
};

class TruthReader {
public:
    // One line without its line break; a trailing '\r' is ignored.
    void addLine(std::string_view line);
    // Ends the input and returns every frame read.
    std::vector<TruthFrame> finish();
    size_t malformedLines() const { return malformed_; }

private:
    std::vector<TruthFrame> frames_;
    bool open_ = false;
    size_t malformed_ = 0;
};

bool readTruthFile(const std::string& path, std::vector<TruthFrame>& frames, size_t& malformed);
