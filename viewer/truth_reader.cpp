// truth_reader.cpp: parser for the true game state written by the simulated server.
#include "truth_reader.h"

#include <cstdio>

#include "text_fields.h"

namespace {

constexpr size_t MAX_FIELDS = 8;

bool parseObject(const std::string_view* f, size_t n, TruthObject& o) {
    return n == 6 && toDouble(f[1], o.x) && toDouble(f[2], o.y) && toInt(f[3], o.sf) &&
           toDouble(f[4], o.vx) && toDouble(f[5], o.vy);
}

}  // namespace

void TruthReader::addLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view f[MAX_FIELDS];
    const size_t n = splitFields(line, f, MAX_FIELDS);
    if (n == 0) return;
    const std::string_view key = f[0];
    if (key == "frame") {
        frames_.emplace_back();
        open_ = true;
        return;
    }
    const bool objectLine = key == "ship" || key == "ast" || key == "ufo" || key == "shot";
    if (!objectLine) return;
    if (!open_) {
        malformed_++;
        return;
    }
    TruthFrame& t = frames_.back();
    bool ok = false;
    if (key == "ship") {
        ok = n == 4 && toDouble(f[1], t.shipX) && toDouble(f[2], t.shipY) &&
             toDouble(f[3], t.shipHeading);
        t.hasShip = ok;
    } else if (key == "ast") {
        TruthObject o{};
        ok = parseObject(f, n, o);
        if (ok) t.asteroids.push_back(o);
    } else if (key == "ufo") {
        ok = parseObject(f, n, t.ufo);
        t.hasUfo = ok;
    } else {
        TruthObject o{};
        ok = n == 3 && toDouble(f[1], o.x) && toDouble(f[2], o.y);
        if (ok) t.shots.push_back(o);
    }
    if (!ok) malformed_++;
}

std::vector<TruthFrame> TruthReader::finish() {
    open_ = false;
    return std::move(frames_);
}

bool readTruthFile(const std::string& path, std::vector<TruthFrame>& frames, size_t& malformed) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    TruthReader reader;
    std::string line;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n') {
            reader.addLine(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty()) reader.addLine(line);
    std::fclose(file);
    frames = reader.finish();
    malformed = reader.malformedLines();
    return true;
}
