// server_link.cpp: sending keys and taking the newest frame.
#include "link/server_link.h"

#include <cstring>

#include "link/fatal.h"

namespace {

// Larger than a frame, so that a longer datagram shows its length instead of being
// cut to 1026 bytes and passing as a frame.
constexpr int RECEIVE_SCRATCH_BYTES = 2048;
uint8_t receiveScratch[RECEIVE_SCRATCH_BYTES];

}  // namespace

void sendKeys(const ServerLink& link, const KeyDatagram& datagram) {
    const int sent =
        sendDatagram(link.socketHandle, &datagram, KEY_DATAGRAM_BYTES, link.serverAddress, SERVER_PORT);
    if (sent == KEY_DATAGRAM_BYTES) return;
    const int error = lastSocketError();
    if (isWouldBlock(error)) return;  // the send buffer is full: this one is lost
    fatal(1, "Fehler %d bei sendto().\n", error);
}

void receiveLatestFrame(const ServerLink& link, FrameDatagram& frame) {
    bool taken = false;
    for (;;) {
        waitReadable(link.socketHandle);
        uint32_t from = 0;
        clearSocketError();
        const int length = receiveDatagram(link.socketHandle, receiveScratch, RECEIVE_SCRATCH_BYTES, from);
        // Only the sender's address counts, not its port. A datagram from elsewhere is
        // dropped unread, also one whose receive failed on its size; a failed receive
        // that names no sender is the server's problem and fatal.
        const bool foreign = from != link.serverAddress && (length >= 0 || from != 0);
        if (!foreign) {
            if (length != FRAME_DATAGRAM_BYTES) fatal(1, "Fehler %d bei recvfrom().\n", lastSocketError());
            std::memcpy(&frame, receiveScratch, FRAME_DATAGRAM_BYTES);
            taken = true;
        }
        // Drain: a frame still waiting is newer than the one just taken.
        if (!pollReadable(link.socketHandle) && taken) return;
    }
}
