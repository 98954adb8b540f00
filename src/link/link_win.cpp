// link_win.cpp: Windows Sockets 2 behind the socket layer. The same operations as the
// POSIX variant, with WSAGetLastError's codes in every message.
#ifdef _WIN32
#ifndef _WINSOCK_DEPRECATED_NO_WARNINGS
#define _WINSOCK_DEPRECATED_NO_WARNINGS  // inet_addr is the conversion the bot uses
#endif
#include "link/link.h"

#include <type_traits>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

static_assert(std::is_same<SocketHandle, SOCKET>::value, "SocketHandle is the platform's SOCKET");

// Turns off connection-reset reports on one socket; false when the system refuses.
using ResetReportSwitch = bool (*)(SocketHandle socket);

namespace {

// Windows answers a send to a port where nothing listens by failing a later receive
// with WSAECONNRESET. A bot started before its server would die on that, so the reports
// are turned off on the new socket.
bool turnOffResetReports(SocketHandle socket) {
    BOOL report = FALSE;
    DWORD returned = 0;
    return WSAIoctl(socket, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr) ==
           0;
}

ResetReportSwitch resetReportSwitch = turnOffResetReports;

}  // namespace

// Test seam: swaps the call above for another, so that a test can see that it is made
// for each new socket and make it fail. Returns the one it replaced.
ResetReportSwitch replaceResetReportSwitch(ResetReportSwitch replacement) {
    const ResetReportSwitch previous = resetReportSwitch;
    resetReportSwitch = replacement;
    return previous;
}

uint32_t parseAddress(const char* text) { return inet_addr(text); }

bool startSockets() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

bool openUdpSocket(SocketHandle& out) {
    out = socket(AF_INET, SOCK_DGRAM, 0);
    if (out == INVALID_SOCKET) return false;
    // Not fatal when refused: the bot then only loses the protection against a server
    // that starts late.
    resetReportSwitch(out);
    return true;
}

bool setNonBlocking(SocketHandle socket) {
    u_long on = 1;
    return ioctlsocket(socket, FIONBIO, &on) == 0;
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
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    return sendto(socket, static_cast<const char*>(data), size, 0, reinterpret_cast<const sockaddr*>(&to),
                  sizeof to);
}

// A datagram longer than `capacity` fails with WSAEMSGSIZE and is gone, but the source
// address is still filled in: the caller drops it when foreign and reports the code when
// it came from the server.
int receiveDatagram(SocketHandle socket, void* buffer, int capacity, uint32_t& fromAddress) {
    sockaddr_in from{};
    int fromSize = sizeof from;
    const int n =
        recvfrom(socket, static_cast<char*>(buffer), capacity, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
    fromAddress = from.sin_addr.s_addr;
    return n;
}

void waitReadable(SocketHandle socket) {
    fd_set readSet, exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&exceptSet);
    FD_SET(socket, &readSet);
    FD_SET(socket, &exceptSet);
    select(0, &readSet, nullptr, &exceptSet, nullptr);  // the first argument is ignored
}

bool pollReadable(SocketHandle socket) {
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(socket, &readSet);
    timeval zero{0, 0};
    select(0, &readSet, nullptr, nullptr, &zero);
    return FD_ISSET(socket, &readSet) != 0;
}

int lastSocketError() { return WSAGetLastError(); }
void clearSocketError() { WSASetLastError(0); }
bool isWouldBlock(int error) { return error == WSAEWOULDBLOCK; }
#endif
