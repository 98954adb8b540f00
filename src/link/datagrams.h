// datagrams.h: the bot's whole conversation with the game server.
//
// In: one 1026-byte FrameDatagram per displayed frame, the display list followed by
// the frame number and the echo of the last ping received. Out: one 8-byte
// KeyDatagram per iteration, "qzmame", the key byte and a ping number.
#pragma once

#include <cstdint>

#include "link/link.h"

constexpr uint16_t SERVER_PORT = 1979;

constexpr uint8_t KEYS_NEUTRAL = 0x40;  // set in every key byte sent
constexpr uint8_t KEYBIT_HYPERSPACE = 0x01;
constexpr uint8_t KEYBIT_FIRE = 0x02;
constexpr uint8_t KEYBIT_TURN_RIGHT = 0x08;
constexpr uint8_t KEYBIT_TURN_LEFT = 0x10;

// The turn a key byte holds, in heading steps: +1 left, -1 right, 0 none. Left wins
// when both are held, as in the game.
constexpr int32_t turnHeldBy(uint8_t keys) {
    return (keys & KEYBIT_TURN_LEFT) ? 1 : ((keys & KEYBIT_TURN_RIGHT) ? -1 : 0);
}

constexpr int FRAME_DATAGRAM_BYTES = 1026;
constexpr int KEY_DATAGRAM_BYTES = 8;

struct ServerLink {
    SocketHandle socketHandle;
    uint32_t serverAddress;  // network byte order
};

struct FrameDatagram {
    uint8_t vectorRam[1024];
    uint8_t frameNo;
    uint8_t pingEcho;
};

struct KeyDatagram {
    char magic[6];  // "qzmame", no terminator
    uint8_t keys;
    uint8_t ping;
};

static_assert(sizeof(FrameDatagram) == FRAME_DATAGRAM_BYTES, "frame datagram is 1026 bytes");
static_assert(sizeof(KeyDatagram) == KEY_DATAGRAM_BYTES, "key datagram is 8 bytes");

KeyDatagram makeKeyDatagram();  // "qzmame", KEYS_NEUTRAL, ping 0

// Sends the key datagram to the server; a send that would block loses just this one.
// Any other failure ends the process.
void sendKeys(const ServerLink& link, const KeyDatagram& datagram);

// Waits without time limit for the server's next frame, then drains every frame already
// waiting and leaves the newest in `frame`. Datagrams from other addresses are dropped;
// a failed receive or a server datagram of any other length ends the process.
void receiveLatestFrame(const ServerLink& link, FrameDatagram& frame);

// One message on standard error, then exit. Used for every fatal path of the bot.
[[noreturn]] void fatal(int exitCode, const char* format, ...);
