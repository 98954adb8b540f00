// key_intake.cpp: one received datagram: the peer's keys, a bad datagram, a stranger.
#include "server/key_intake.h"

#include <cstdio>

#include "link/wire.h"

namespace server {

void senderText(const Sender& s, char* text) {
    std::snprintf(text, SENDER_TEXT_BYTES, "%u.%u.%u.%u:%u", (s.address >> 24) & 0xFFu, (s.address >> 16) & 0xFFu,
                  (s.address >> 8) & 0xFFu, s.address & 0xFFu, static_cast<unsigned>(s.port));
}

Intake KeyIntake::take(const Sender& from, const uint8_t* data, long size) {
    // Cleared on each call, so a message never outlives the datagram it is about.
    message_[0] = '\0';
    // Checked before the contents, so even a well-formed key datagram from a stranger leaves keys_
    // and ping_ alone.
    if (peerKnown_ && !(from == peer_)) {
        for (int i = 0; i < told_; i++)
            if (toldSenders_[i] == from) return Intake::Foreign;
        char stranger[SENDER_TEXT_BYTES], peer[SENDER_TEXT_BYTES];
        senderText(from, stranger);
        senderText(peer_, peer);
        // The 17th stranger finds the table full and sets full_; it is not stored, and later ones
        // pass in silence.
        if (told_ < TOLD_SENDERS) {
            toldSenders_[told_++] = from;
            std::snprintf(message_, sizeof message_, "ignoring key datagrams from %s; this session plays with %s",
                          stranger, peer);
        } else if (!full_) {
            full_ = true;
            std::snprintf(message_, sizeof message_,
                          "ignoring key datagrams from %s and, without a word, from any further sender "
                          "(%d named already); this session plays with %s",
                          stranger, TOLD_SENDERS, peer);
        }
        return Intake::Foreign;
    }
    // A malformed datagram returns before the peer is set, so it cannot claim the session.
    if (!isKeyDatagram(data, size)) return Intake::Malformed;
    if (!peerKnown_) {
        peer_ = from;
        peerKnown_ = true;
    }
    keys_ = data[6];
    ping_ = data[7];
    return Intake::Keys;
}

}  // namespace server
