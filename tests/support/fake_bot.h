// fake_bot.h: a stand-in for the bot, its own UDP socket talking to a game server on
// port 1979 by hand. POSIX only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

class FakeBot {
public:
    // Talks to the server on `address` (port 1979 unless another is given); from `from`
    // (any port) when given, so that the server sees a sender the test knows.
    explicit FakeBot(const std::string& address, const std::string& from = "", uint16_t port = 1979) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        server_.sin_family = AF_INET;
        server_.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &server_.sin_addr);
        if (!from.empty()) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from.c_str(), &local.sin_addr);
            bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
    }
    // "127.0.0.5:40000": the address and port the server sees (once bound or sent from).
    std::string sender() const {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(local.sin_port));
    }
    ~FakeBot() { close(fd_); }
    void send(const std::vector<uint8_t>& d) {
        sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&server_), sizeof server_);
    }
    void keys(uint8_t keys, uint8_t ping) {
        std::vector<uint8_t> d{'q', 'z', 'm', 'a', 'm', 'e', keys, ping};
        send(d);
    }
    bool receive(std::vector<uint8_t>& d, int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        d.resize(2048);
        const ssize_t n = recv(fd_, d.data(), d.size(), 0);
        if (n < 0) return false;
        d.resize(static_cast<size_t>(n));
        return true;
    }

private:
    int fd_;
    sockaddr_in server_{};
};
