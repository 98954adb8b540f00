// run_bot.h: the bot's socket loop; never returns.
#pragma once

#include "link/server_link.h"

[[noreturn]] void runBot(const ServerLink& link, bool logEnabled);
