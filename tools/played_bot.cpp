// played_bot.cpp: the table of the bots in played_bots.h, looked up by name.
#include "tools/played_bot.h"

#include <cstring>

// Both lookups work on one table, in list order: by name through a strcmp scan that calls the
// matching factory, by index through a bounds check whose nullptr past the end lets a caller loop
// until it comes.
#define PLAYED_BOT(name, make) std::unique_ptr<PlayedBot> make();
#include "tools/played_bots.h"
#undef PLAYED_BOT

namespace {

struct Entry {
    const char* name;
    std::unique_ptr<PlayedBot> (*make)();
};

const Entry PLAYED_BOTS[] = {
#define PLAYED_BOT(name, make) {name, make},
#include "tools/played_bots.h"
#undef PLAYED_BOT
};

constexpr int COUNT = static_cast<int>(sizeof PLAYED_BOTS / sizeof PLAYED_BOTS[0]);

}  // namespace

std::unique_ptr<PlayedBot> makePlayedBot(const char* name) {
    for (const Entry& e : PLAYED_BOTS)
        if (std::strcmp(e.name, name) == 0) return e.make();
    return nullptr;
}

const char* playedBotName(int index) { return index >= 0 && index < COUNT ? PLAYED_BOTS[index].name : nullptr; }
