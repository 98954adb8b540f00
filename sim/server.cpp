// server.cpp: the UDP side of the simulator, POSIX sockets. The only file of the
// simulator that touches the network or the clock.
#include "sim/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "sim/random.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int MAX_BURST = 4;
constexpr int SOCKET_BUFFER_BYTES = 1 << 20;

struct Peer {
    sockaddr_in address{};
    bool known = false;
};

struct Link {
    int fd = -1;
    Peer peer;
    uint8_t keys = 0;   // the buttons of the last key datagram
    uint8_t ping = 0;   // its ping, echoed in every frame
};

bool sameSender(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Takes one waiting datagram, if any. True when it was a key datagram of the bot's.
bool receiveKeys(Link& link, Session& session) {
    uint8_t buffer[64];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t n = recvfrom(link.fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &size);
    if (n < 0) return false;
    if (!isKeyDatagram(buffer, n) || (link.peer.known && !sameSender(from, link.peer.address))) {
        session.link.badDatagrams++;
        return false;
    }
    if (!link.peer.known) {
        link.peer.address = from;
        link.peer.known = true;
    }
    link.keys = buffer[6];
    link.ping = buffer[7];
    session.recordKeys(buffer);
    return true;
}

// Waits up to `timeoutMs` (negative: for ever) for a key datagram, then takes every
// further one already waiting, so that the newest counts. True when one came.
bool awaitKeys(Link& link, Session& session, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool got = false;
    while (!got) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left < 0) return false;
            wait = static_cast<int>(left);
        }
        pollfd p{link.fd, POLLIN, 0};
        const int r = poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) return false;
        if (r == 0 && timeoutMs >= 0 && Clock::now() >= deadline) return false;
        if (r > 0) got = receiveKeys(link, session);
    }
    while (receiveKeys(link, session)) {
    }
    return true;
}

void sendFrame(Link& link, Session& session, const uint8_t* datagram) {
    sendto(link.fd, datagram, FRAME_DATAGRAM_BYTES, 0, reinterpret_cast<const sockaddr*>(&link.peer.address),
           sizeof link.peer.address);
    session.recordSent(datagram);
}

// Faults between the game and the wire: dropped frames, and frames held back to go out
// together. Their dice are their own, so that they never change the game.
struct Faults {
    Rng rng;
    double drop, burst;
    uint8_t held[MAX_BURST][FRAME_DATAGRAM_BYTES];
    int heldCount = 0;
    int burstLength = 0;

    // Passes the frame on; true when something went out (and so an answer is due).
    bool pass(Link& link, Session& session, const uint8_t* datagram) {
        if (drop > 0.0 && rng.chance(drop)) {
            session.link.framesDropped++;
            return false;
        }
        if (burstLength == 0 && burst > 0.0 && rng.chance(burst)) burstLength = rng.range(2, MAX_BURST);
        if (burstLength == 0) {
            sendFrame(link, session, datagram);
            return true;
        }
        std::memcpy(held[heldCount++], datagram, FRAME_DATAGRAM_BYTES);
        if (heldCount < burstLength) return false;
        for (int i = 0; i < heldCount; i++) sendFrame(link, session, held[i]);
        session.link.framesBurst += static_cast<uint64_t>(heldCount);
        heldCount = burstLength = 0;
        return true;
    }
};

void statusLine(const Session& session) {
    const Game& g = session.game();
    std::fprintf(stderr, "\rframe %llu  score %u  ships %d   ", static_cast<unsigned long long>(g.stats.frames),
                 g.score, g.lives);
    std::fflush(stderr);
}

}  // namespace

int serve(Session& session, const ServerOptions& options, double& seconds) {
    seconds = 0.0;
    Link link;
    link.fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (link.fd < 0) {
        std::fprintf(stderr, "asteroids-sim: cannot open a UDP socket: %s\n", std::strerror(errno));
        return 2;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(options.port);
    if (inet_pton(AF_INET, options.bind, &local.sin_addr) != 1) {
        std::fprintf(stderr, "asteroids-sim: not an IPv4 address: '%s'\n", options.bind);
        return 2;
    }
    if (bind(link.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "asteroids-sim: cannot bind %s:%u: %s\n", options.bind, options.port,
                     std::strerror(errno));
        close(link.fd);
        return 2;
    }
    const int bufferBytes = SOCKET_BUFFER_BYTES;
    setsockopt(link.fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);

    Faults faults{Rng(options.faultSeed), options.drop, options.burst, {}, 0, 0};

    std::fprintf(stderr, "asteroids-sim: seed %u, %s, waiting for the bot on %s:%u\n", session.options().game.seed,
                 options.lockstep ? "lock-step" : "real time", options.bind, options.port);
    awaitKeys(link, session, -1);
    const Clock::time_point start = Clock::now();
    const bool statusToTerminal = !options.lockstep && isatty(2);

    if (options.lockstep) {
        // Each answer releases the next frame; silence for timeoutMs counts as a lost key.
        while (session.produce(link.keys, link.ping)) {
            if (!faults.pass(link, session, session.datagram())) continue;
            if (!awaitKeys(link, session, options.timeoutMs)) session.link.lostKeys++;
        }
    } else {
        // Frames at the arcade's rate; keys that arrive act from the next frame on.
        const auto period = std::chrono::nanoseconds(static_cast<long long>(1e9 / ARCADE_FRAME_RATE));
        Clock::time_point next = start;
        Clock::time_point nextStatus = start + std::chrono::seconds(1);
        while (session.produce(link.keys, link.ping)) {
            faults.pass(link, session, session.datagram());
            next += period;
            bool answered = false;
            for (;;) {
                const Clock::time_point now = Clock::now();
                if (now >= next) break;
                const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now).count();
                const timespec wait{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
                pollfd p{link.fd, POLLIN, 0};
                if (ppoll(&p, 1, &wait, nullptr) > 0)
                    while (receiveKeys(link, session)) answered = true;
            }
            if (!answered) session.link.lostKeys++;
            // A machine that stalled starts the clock afresh instead of racing to catch up.
            if (Clock::now() - next > 10 * period) next = Clock::now();
            if (statusToTerminal && Clock::now() >= nextStatus) {
                statusLine(session);
                nextStatus += std::chrono::seconds(1);
            }
        }
        if (statusToTerminal) std::fputc('\n', stderr);
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(link.fd);
    return 0;
}

}  // namespace sim
