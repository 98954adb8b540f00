// check_keys.h: the checks the key-datagram fuzz target runs on every input, kept apart so
// that the saved inputs replay through the same code in an ordinary test build.
//
// The input is a sequence of received datagrams, each as
//   1 byte   the sender: address 127.0.0.(b & 15), port 40000 + (b >> 4): 256 senders
//   1 byte   the datagram's length on the wire, 0..255
//   n bytes  the datagram (fewer where the input ends first)
// Each goes through the server's KeyIntake with the bytes a 64-byte receive buffer would
// hold, in a block of exactly that size, and what it does is compared with a plain model
// of the rules: the first key datagram fixes the peer; the peer's key datagrams set keys
// and ping; everything else is a bad datagram, malformed or foreign; each stranger is
// named once, up to TOLD_SENDERS, and one more line says the table is full.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "link/wire.h"
#include "server/key_intake.h"

namespace fuzzcheck {

constexpr size_t RECEIVE_BUFFER_BYTES = 64;  // as the server receives

inline std::string senderName(const server::Sender& s) {
    return std::to_string(s.address >> 24) + "." + std::to_string((s.address >> 16) & 255) + "." +
           std::to_string((s.address >> 8) & 255) + "." + std::to_string(s.address & 255) + ":" +
           std::to_string(s.port);
}

inline const char* intakeName(server::Intake i) {
    return i == server::Intake::Keys ? "keys" : i == server::Intake::Malformed ? "malformed" : "foreign";
}

inline std::string checkKeyDatagrams(const uint8_t* data, size_t size) {
    server::KeyIntake intake;
    // The model.
    bool peerKnown = false;
    server::Sender peer;
    uint8_t keys = 0, ping = 0;
    std::vector<std::string> told;
    bool fullTold = false;

    size_t at = 0;
    for (int n = 1; at + 2 <= size; n++) {
        const uint8_t who = data[at];
        const long length = data[at + 1];
        at += 2;
        const size_t present = std::min<size_t>(static_cast<size_t>(length), size - at);
        const size_t held = std::min(present, RECEIVE_BUFFER_BYTES);
        // Exactly the bytes received, so that a read past them is caught.
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[held ? held : 1]);
        if (held) std::memcpy(buffer.get(), data + at, held);
        at += present;
        // A datagram cut by the end of the input is as long as what is there.
        const long wire = static_cast<long>(present);
        const server::Sender from{0x7F000000u | (who & 15u), static_cast<uint16_t>(40000 + (who >> 4))};
        const std::string where = "datagram " + std::to_string(n) + " from " + senderName(from) + ": ";

        const bool key = wire == KEY_DATAGRAM_BYTES && std::memcmp(buffer.get(), KEY_MAGIC, KEY_MAGIC_BYTES) == 0;
        server::Intake expected;
        std::string message;
        if (peerKnown && !(from == peer)) {
            expected = server::Intake::Foreign;
            const std::string name = senderName(from);
            bool known = false;
            for (const std::string& t : told) known = known || t == name;
            const std::string plays = "; this session plays with " + senderName(peer);
            if (!known && told.size() < static_cast<size_t>(server::TOLD_SENDERS)) {
                told.push_back(name);
                message = "ignoring key datagrams from " + name + plays;
            } else if (!known && !fullTold) {
                fullTold = true;
                message = "ignoring key datagrams from " + name +
                          " and, without a word, from any further sender (" + std::to_string(server::TOLD_SENDERS) +
                          " named already)" + plays;
            }
        } else if (!key) {
            expected = server::Intake::Malformed;
        } else {
            expected = server::Intake::Keys;
            if (!peerKnown) peer = from;
            peerKnown = true;
            keys = buffer[6];
            ping = buffer[7];
        }

        const server::Intake got = intake.take(from, buffer.get(), wire);
        if (got != expected) return where + "taken as " + intakeName(got) + ", should be " + intakeName(expected);
        if (intake.message() != message)
            return where + "said \"" + intake.message() + "\", should say \"" + message + "\"";
        if (intake.peerKnown() != peerKnown || (peerKnown && !(intake.peer() == peer)))
            return where + "the peer is " + (intake.peerKnown() ? senderName(intake.peer()) : "unknown") +
                   ", should be " + (peerKnown ? senderName(peer) : "unknown");
        if (intake.keys() != keys || intake.ping() != ping)
            return where + "keys " + std::to_string(intake.keys()) + " ping " + std::to_string(intake.ping()) +
                   ", should be " + std::to_string(keys) + " and " + std::to_string(ping);
        if (intake.told() != static_cast<int>(told.size()))
            return where + std::to_string(intake.told()) + " strangers named, should be " +
                   std::to_string(told.size());
    }
    return "";
}

}  // namespace fuzzcheck
