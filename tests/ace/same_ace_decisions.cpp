// same_ace_decisions: the committed recordings through the ace's frame step, printing per
// frame its key byte and a hash of its display-log block. Built once per optimisation
// level from the same sources; a test compares the outputs, since the ace's belief and
// decisions must not depend on how the compiler rounds or orders them.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ace/ace_loop.h"
#include "server/record.h"

namespace {

// Every frame of every recording in the folder, by file name.
std::vector<std::vector<FrameDatagram>> recordings(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".rec.gz") == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::vector<FrameDatagram>> games;
    for (const std::string& name : names) {
        server::RecordReader reader(dir + "/" + name);
        server::RecordEntry entry;
        games.emplace_back();
        while (reader.next(entry)) {
            if (entry.kind != 'F') continue;
            games.back().emplace_back();
            std::memcpy(&games.back().back(), entry.data, sizeof(FrameDatagram));
        }
    }
    return games;
}

uint64_t fnv1a(const char* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; i++) h = (h ^ static_cast<uint8_t>(data[i])) * 0x100000001b3ull;
    return h;
}

AceLoop loop;

}  // namespace

int main() {
    const auto games = recordings(ASTRO_RECORDINGS_DIR);
    if (games.empty()) return 1;
    // In step, then with every 13th frame lost: the lost-frame paths count too.
    for (const uint32_t gap : {0u, 13u}) {
        for (size_t g = 0; g < games.size(); g++) {
            resetAceLoop(loop, true, nullptr);
            for (uint32_t i = 0; i < games[g].size(); i++) {
                if (gap != 0 && i % gap == gap - 1) continue;
                FrameDatagram frame = games[g][i];
                beginAceIteration(loop);
                frame.frameNo = static_cast<uint8_t>(i + 1u);
                frame.pingEcho = loop.pingCounter;
                playAceFrame(loop, frame);
                std::printf("%zu %u %02x %016" PRIx64 "\n", g, i, loop.keys.keys,
                            fnv1a(loop.log.block, loop.log.written));
            }
        }
    }
    return 0;
}
