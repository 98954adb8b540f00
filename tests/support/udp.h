// udp.h: the test's side of the link, a UDP socket on a loopback address of its own.
// POSIX only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

class UdpPeer {
public:
    // Binds `address`:`port` (port 0: any).
    UdpPeer(const std::string& address, uint16_t port) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        const int yes = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &local.sin_addr);
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    ~UdpPeer() { close(fd_); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool bound() const { return bound_; }

    // Receives one datagram within `timeoutMs`; false on time-out. Remembers the sender.
    bool receive(std::vector<uint8_t>& data, int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        data.resize(65536);
        socklen_t size = sizeof peer_;
        const ssize_t n = recvfrom(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&peer_), &size);
        if (n < 0) return false;
        data.resize(static_cast<size_t>(n));
        havePeer_ = true;
        return true;
    }

    // Sends to the last sender, or to the peer of another UdpPeer.
    bool reply(const std::vector<uint8_t>& data) const { return sendTo(peer_, data); }
    bool sendToPeerOf(const UdpPeer& other, const std::vector<uint8_t>& data) const {
        return sendTo(other.peer_, data);
    }
    bool havePeer() const { return havePeer_; }

private:
    bool sendTo(const sockaddr_in& to, const std::vector<uint8_t>& data) const {
        return sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(data.size());
    }

    int fd_ = -1;
    bool bound_ = false;
    bool havePeer_ = false;
    sockaddr_in peer_{};
};
