// key_intake.h: what a game server makes of each datagram that reaches its port, apart
// from the socket: the bot's key datagrams taken (the first one's sender becomes the
// peer), everything else told apart as a bad datagram, and every stranger named once on
// standard error. The server counts and records what it is told. No sockets, no clock,
// nothing allocated.
//
//     KeyIntake intake;
//     switch (intake.take(from, data, size)) { ... }   // one received datagram
//     if (intake.message()[0]) std::fprintf(stderr, "%s: %s\n", program, intake.message());
#pragma once

#include <cstddef>
#include <cstdint>

namespace server {

// An IPv4 sender, in host byte order.
struct Sender {
    uint32_t address = 0;
    uint16_t port = 0;
};

inline bool operator==(const Sender& a, const Sender& b) { return a.address == b.address && a.port == b.port; }

// "127.0.0.5:40000", into `text` (at least SENDER_TEXT_BYTES).
constexpr size_t SENDER_TEXT_BYTES = 22;
void senderText(const Sender& sender, char* text);

// Strangers told about (address and port) before the table is full; the ones after
// them are counted as bad datagrams without a word.
constexpr int TOLD_SENDERS = 16;

// What a received datagram is; all but Keys are bad datagrams.
enum class Intake {
    Keys,       // a key datagram of the peer (or the first one, whose sender is now the peer)
    Malformed,  // from the peer (or before there is one), but not a key datagram
    Foreign,    // from another sender once the peer is fixed, whatever it holds
};

class KeyIntake {
public:
    // Takes one datagram `size` bytes long (its length on the wire; `data` holds its first
    // min(size, KEY_DATAGRAM_BYTES) bytes at least). A key datagram of the peer sets keys()
    // and ping(). Afterwards message() holds what to say about it, if anything.
    Intake take(const Sender& from, const uint8_t* data, long size);

    bool peerKnown() const { return peerKnown_; }
    const Sender& peer() const { return peer_; }
    uint8_t keys() const { return keys_; }  // the buttons of the peer's last key datagram
    uint8_t ping() const { return ping_; }  // its ping, echoed in every frame
    // Empty, or a line (without the program's name and the newline) about the datagram just
    // taken: the first from a stranger names it and the peer; the first stranger beyond the
    // table says that the ones after it go unnamed.
    const char* message() const { return message_; }
    int told() const { return told_; }  // strangers named so far

private:
    bool peerKnown_ = false;
    Sender peer_;
    uint8_t keys_ = 0, ping_ = 0;
    Sender toldSenders_[TOLD_SENDERS];
    int told_ = 0;
    bool full_ = false;  // said that the table is full
    char message_[192] = {};
};

}  // namespace server
