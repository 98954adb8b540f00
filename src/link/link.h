// link.h: the thin socket layer, the only code that includes the platform's socket
// headers. It holds exactly what the bot needs of IPv4 UDP: start-up, one socket,
// non-blocking mode, bind to any port, send, a wait and a zero-time poll for
// readability, receive with the source address, and the last error code.
// Addresses are 32-bit IPv4 in network byte order, as inet_addr returns them.
#pragma once

#include <cstdint>

#ifdef _WIN32
using SocketHandle = std::uintptr_t;  // the platform's SOCKET
#else
using SocketHandle = int;
#endif

constexpr uint32_t ADDRESS_NONE = 0xFFFFFFFFu;  // the conversion's failure value

// Dotted IPv4 text to an address in network byte order, ADDRESS_NONE on failure
// (so 255.255.255.255 cannot be told from a failure).
uint32_t parseAddress(const char* text);

bool startSockets();                     // false when the socket layer cannot start
bool openUdpSocket(SocketHandle& out);   // IPv4 datagram socket
bool setNonBlocking(SocketHandle socket);
bool bindAnyPort(SocketHandle socket);   // any local address, a port the system picks

// Returns the bytes sent, or -1 with the reason in lastSocketError().
int sendDatagram(SocketHandle socket, const void* data, int size, uint32_t address, uint16_t port);

// Returns the datagram's full length (a longer datagram than `capacity` is reported
// with a length above capacity where the platform can tell, else as capacity), or -1.
int receiveDatagram(SocketHandle socket, void* buffer, int capacity, uint32_t& fromAddress);

void waitReadable(SocketHandle socket);  // readable or exception, no time limit
bool pollReadable(SocketHandle socket);  // readable right now, without waiting

int lastSocketError();
void clearSocketError();
bool isWouldBlock(int error);  // the send would have had to wait
