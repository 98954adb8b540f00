// run_ace.h: the ace's socket loop; never returns.
#pragma once

#include "link/server_link.h"

[[noreturn]] void runAce(const ServerLink& link, bool logEnabled);
