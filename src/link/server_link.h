// server_link.h: the bot's side of the conversation with the game server.
//
// One FrameDatagram in per displayed frame, one KeyDatagram out per iteration (the
// format is in wire.h). Both operations end the process on a failure of the link.
#pragma once

#include <cstdint>

#include "link/link.h"
#include "link/wire.h"

struct ServerLink {
    SocketHandle socketHandle;
    uint32_t serverAddress;  // network byte order
};

// Sends the key datagram to the server; a send that would block loses just this one.
// Any other failure ends the process.
void sendKeys(const ServerLink& link, const KeyDatagram& datagram);

// Waits without time limit for the server's next frame, then drains every frame already
// waiting and leaves the newest in `frame`. Datagrams from other addresses are dropped;
// a failed receive or a server datagram of any other length ends the process.
void receiveLatestFrame(const ServerLink& link, FrameDatagram& frame);
