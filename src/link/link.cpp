// link.cpp: POSIX sockets behind the socket layer.
#ifndef _WIN32
#include "link/link.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

uint32_t parseAddress(const char* text) { return inet_addr(text); }

// POSIX sockets need no start-up call, so this cannot fail.
bool startSockets() { return true; }

bool openUdpSocket(SocketHandle& out) {
    out = socket(AF_INET, SOCK_DGRAM, 0);
    return out >= 0;
}

bool setNonBlocking(SocketHandle socket) {
    // F_SETFL replaces the whole set of status flags, so the current ones are read first and kept.
    const int flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool bindAnyPort(SocketHandle socket) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    return bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

int sendDatagram(SocketHandle socket, const void* data, int size, uint32_t address, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The address is already in network byte order; only the port still needs converting.
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    return static_cast<int>(
        sendto(socket, data, static_cast<size_t>(size), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

int receiveDatagram(SocketHandle socket, void* buffer, int capacity, uint32_t& fromAddress) {
    // Zeroed so that a failed receive reports address 0, which receiveLatestFrame takes as naming
    // no sender and treats as fatal.
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    // Without extra flags a longer datagram is cut and reported as `capacity` bytes, so the buffer
    // must be larger than the expected datagram for a wrong length to show.
    const ssize_t n =
        recvfrom(socket, buffer, static_cast<size_t>(capacity), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
    fromAddress = from.sin_addr.s_addr;
    return static_cast<int>(n);
}

void waitReadable(SocketHandle socket) {
    fd_set readSet, exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&exceptSet);
    FD_SET(socket, &readSet);
    FD_SET(socket, &exceptSet);
    // The first argument is the highest descriptor plus one; the null timeout means no limit.
    select(socket + 1, &readSet, nullptr, &exceptSet, nullptr);
}

bool pollReadable(SocketHandle socket) {
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(socket, &readSet);
    // A zero timeout makes select return at once, where a null pointer would wait.
    timeval zero{0, 0};
    select(socket + 1, &readSet, nullptr, nullptr, &zero);
    return FD_ISSET(socket, &readSet);
}

int lastSocketError() { return errno; }
// A successful receive leaves errno alone, so without this a datagram of the wrong length would be
// reported with an older call's code.
void clearSocketError() { errno = 0; }
// POSIX lets the two codes differ, so both are tested.
bool isWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
#endif
