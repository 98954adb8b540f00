// win_udp.h: a blocking UDP socket for Windows tests, with time limits on every receive.
// Under wine, bind it to 127.0.0.1 with port 0 only: a socket bound to another loopback
// address still sends from 127.0.0.1, and one bound to a fixed port holds that port on
// every address.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <string>

inline uint32_t loopback(const char* dotted) { return inet_addr(dotted); }

class WinUdpPeer {
public:
    // Binds `address`:`port` (port 0: any).
    WinUdpPeer(const char* address, uint16_t port) {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = inet_addr(address);
        local.sin_port = htons(port);
        bound_ = socket_ != INVALID_SOCKET &&
                 bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }

    ~WinUdpPeer() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        if (started_) WSACleanup();
    }

    WinUdpPeer(const WinUdpPeer&) = delete;
    WinUdpPeer& operator=(const WinUdpPeer&) = delete;

    bool ok() const { return bound_; }
    SOCKET handle() const { return socket_; }

    int sendTo(const void* data, int size, const sockaddr_in& to) {
        return sendto(socket_, static_cast<const char*>(data), size, 0, reinterpret_cast<const sockaddr*>(&to),
                      sizeof to);
    }

    int sendTo(const void* data, int size, uint32_t address, uint16_t port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = address;
        to.sin_port = htons(port);
        return sendTo(data, size, to);
    }

    // One datagram within `timeoutMs`: its length, or -1 on time-out or failure.
    int receive(void* buffer, int capacity, int timeoutMs, sockaddr_in* from = nullptr) {
        fd_set readSet;
        FD_ZERO(&readSet);
        FD_SET(socket_, &readSet);
        timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        if (select(0, &readSet, nullptr, nullptr, &limit) != 1) return -1;
        sockaddr_in source{};
        int sourceSize = sizeof source;
        const int n = recvfrom(socket_, static_cast<char*>(buffer), capacity, 0,
                               reinterpret_cast<sockaddr*>(&source), &sourceSize);
        if (from) *from = source;
        return n;
    }

private:
    bool started_ = false;
    bool bound_ = false;
    SOCKET socket_ = INVALID_SOCKET;
};
