// run_bot.h: the bot's socket loop; never returns.
#pragma once

#include "link/datagrams.h"

[[noreturn]] void runBot(const ServerLink& link, bool logEnabled);
