// wire.h: the datagrams between the bot and a game server, as bytes on the wire.
//
// Server to bot, one per displayed frame: FrameDatagram, 1026 bytes, the frame's display
// list (1024 bytes, 16-bit words, low byte first) followed by the frame number modulo 256
// and the echo of the last ping the server received. Bot to server, one per iteration:
// KeyDatagram, 8 bytes, "qzmame", the key byte and a ping number. The server listens on
// UDP port SERVER_PORT.
//
// A plain header: no socket, no platform. The bot, the game servers, the tools and the
// tests all take the format from here.
#pragma once

#include <cstdint>
#include <cstring>

constexpr uint16_t SERVER_PORT = 1979;

// The key byte. The bot sends KEYS_NEUTRAL with at most one of the four bits it uses;
// a server applies each bit to its button.
constexpr uint8_t KEYS_NEUTRAL = 0x40;  // set in every key byte the bot sends
constexpr uint8_t KEYBIT_HYPERSPACE = 0x01;
constexpr uint8_t KEYBIT_FIRE = 0x02;
constexpr uint8_t KEYBIT_THRUST = 0x04;  // never sent by this bot
constexpr uint8_t KEYBIT_TURN_RIGHT = 0x08;
constexpr uint8_t KEYBIT_TURN_LEFT = 0x10;

constexpr int VECTOR_RAM_BYTES = 1024;
constexpr int FRAME_DATAGRAM_BYTES = 1026;
constexpr int KEY_DATAGRAM_BYTES = 8;
constexpr char KEY_MAGIC[] = "qzmame";  // the first six bytes of a key datagram
constexpr int KEY_MAGIC_BYTES = 6;

struct FrameDatagram {
    uint8_t vectorRam[VECTOR_RAM_BYTES];
    uint8_t frameNo;
    uint8_t pingEcho;
};

struct KeyDatagram {
    char magic[KEY_MAGIC_BYTES];  // "qzmame", no terminator
    uint8_t keys;
    uint8_t ping;
};

static_assert(sizeof(FrameDatagram) == FRAME_DATAGRAM_BYTES, "frame datagram is 1026 bytes");
static_assert(sizeof(KeyDatagram) == KEY_DATAGRAM_BYTES, "key datagram is 8 bytes");

// "qzmame", KEYS_NEUTRAL, ping 0.
inline KeyDatagram makeKeyDatagram() {
    KeyDatagram d;
    std::memcpy(d.magic, KEY_MAGIC, KEY_MAGIC_BYTES);
    d.keys = KEYS_NEUTRAL;
    d.ping = 0;
    return d;
}

// What a server accepts as a key datagram: exactly 8 bytes that start with the magic.
inline bool isKeyDatagram(const uint8_t* data, long size) {
    return size == KEY_DATAGRAM_BYTES && std::memcmp(data, KEY_MAGIC, KEY_MAGIC_BYTES) == 0;
}
