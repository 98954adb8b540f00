// open_link.h: the socket a bot talks to its game server through, set up as the seed
// bot sets it up, with its messages and exit codes on failure.
#pragma once

#include <cstdint>

#include "link/server_link.h"

// Starts the socket layer and opens a non-blocking UDP socket bound to any port, for
// the server at `serverAddress` (network byte order). Every failure ends the process
// with one message: exit code 2 for start-up, socket and bind, 1 for non-blocking mode.
ServerLink openServerLink(uint32_t serverAddress);
