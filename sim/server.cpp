// server.cpp: the UDP side of a game server, POSIX sockets: the simulator's, and the
// arcade machine's in MAME. The only file of the simulator that touches the network or
// the clock.
#include "sim/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "sim/random.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int MAX_BURST = 4;
constexpr int SOCKET_BUFFER_BYTES = 1 << 20;

volatile std::sig_atomic_t stopFlag = 0;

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
bool receiveKeys(Link& link, FrameSource& game) {
    uint8_t buffer[64];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t n = recvfrom(link.fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &size);
    if (n < 0) return false;
    if (!isKeyDatagram(buffer, n) || (link.peer.known && !sameSender(from, link.peer.address))) {
        game.link.badDatagrams++;
        return false;
    }
    if (!link.peer.known) {
        link.peer.address = from;
        link.peer.known = true;
    }
    link.keys = buffer[6];
    link.ping = buffer[7];
    game.recordKeys(buffer);
    return true;
}

// Waits up to `timeoutMs` (negative: for ever) for a key datagram, then takes every
// further one already waiting, so that the newest counts. True when one came.
bool awaitKeys(Link& link, FrameSource& game, int timeoutMs) {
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
        if (stopFlag) return false;
        if (r == 0 && timeoutMs >= 0 && Clock::now() >= deadline) return false;
        if (r > 0) got = receiveKeys(link, game);
    }
    while (receiveKeys(link, game)) {
    }
    return true;
}

void sendFrame(Link& link, FrameSource& game, const uint8_t* datagram) {
    sendto(link.fd, datagram, FRAME_DATAGRAM_BYTES, 0, reinterpret_cast<const sockaddr*>(&link.peer.address),
           sizeof link.peer.address);
    game.recordSent(datagram);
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
    bool pass(Link& link, FrameSource& game, const uint8_t* datagram) {
        if (drop > 0.0 && rng.chance(drop)) {
            game.link.framesDropped++;
            return false;
        }
        if (burstLength == 0 && burst > 0.0 && rng.chance(burst)) burstLength = rng.range(2, MAX_BURST);
        if (burstLength == 0) {
            sendFrame(link, game, datagram);
            return true;
        }
        std::memcpy(held[heldCount++], datagram, FRAME_DATAGRAM_BYTES);
        if (heldCount < burstLength) return false;
        for (int i = 0; i < heldCount; i++) sendFrame(link, game, held[i]);
        game.link.framesBurst += static_cast<uint64_t>(heldCount);
        heldCount = burstLength = 0;
        return true;
    }
};

void statusLine(const FrameSource& game) {
    const GameStatus g = game.status();
    std::fprintf(stderr, "\rframe %llu  score %u  ships %d   ", static_cast<unsigned long long>(g.frames), g.score,
                 g.ships);
    std::fflush(stderr);
}

// Real time, the server's clock: takes the keys that arrive until `next`. True when any did.
bool keysUntil(Link& link, FrameSource& game, Clock::time_point next) {
    bool answered = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= next || stopFlag) break;
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now).count();
        const timespec wait{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        pollfd p{link.fd, POLLIN, 0};
        if (ppoll(&p, 1, &wait, nullptr) > 0)
            while (receiveKeys(link, game)) answered = true;
    }
    return answered;
}

// Real time, the game's own clock: takes the keys that arrive, and hands them to the game
// at once, until the game has its next frame ready. True when any keys came.
bool keysUntilGameReady(Link& link, FrameSource& game) {
    bool answered = false;
    pollfd p[2] = {{link.fd, POLLIN, 0}, {game.clockDescriptor(), POLLIN, 0}};
    while (!stopFlag) {
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (p[0].revents) {
            bool got = false;
            while (receiveKeys(link, game)) got = true;
            if (got) game.keysArrived(link.keys);
            answered = answered || got;
        }
        if (p[1].revents && game.frameReady()) break;
    }
    return answered;
}

}  // namespace

void requestStop() { stopFlag = 1; }

bool stopRequested() { return stopFlag != 0; }

int serve(FrameSource& game, const ServerOptions& options, double& seconds) {
    seconds = 0.0;
    Link link;
    link.fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (link.fd < 0) {
        std::fprintf(stderr, "%s: cannot open a UDP socket: %s\n", options.program, std::strerror(errno));
        return 2;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(options.port);
    if (inet_pton(AF_INET, options.bind, &local.sin_addr) != 1) {
        std::fprintf(stderr, "%s: not an IPv4 address: '%s'\n", options.program, options.bind);
        return 2;
    }
    if (bind(link.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "%s: cannot bind %s:%u: %s\n", options.program, options.bind, options.port,
                     std::strerror(errno));
        close(link.fd);
        return 2;
    }
    const int bufferBytes = SOCKET_BUFFER_BYTES;
    setsockopt(link.fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);

    Faults faults{Rng(options.faultSeed), options.drop, options.burst, {}, 0, 0};

    std::fprintf(stderr, "%s: %s, %s, waiting for the bot on %s:%u\n", options.program, game.describe().c_str(),
                 options.lockstep ? "lock-step" : "real time", options.bind, options.port);
    awaitKeys(link, game, -1);
    const Clock::time_point start = Clock::now();
    const bool statusToTerminal = !options.lockstep && isatty(2);

    if (options.lockstep) {
        // Each answer releases the next frame; silence for timeoutMs counts as a lost key.
        while (!stopFlag && game.produce(link.keys, link.ping)) {
            if (!faults.pass(link, game, game.datagram())) continue;
            if (!awaitKeys(link, game, options.timeoutMs) && !stopFlag) game.link.lostKeys++;
        }
    } else {
        // Frames at the arcade's rate (the server's clock or the game's own); keys that
        // arrive act from the next frame on.
        const bool ownClock = game.clockDescriptor() < 0;
        const auto period = std::chrono::nanoseconds(static_cast<long long>(1e9 / ARCADE_FRAME_RATE));
        Clock::time_point next = start;
        Clock::time_point nextStatus = start + std::chrono::seconds(1);
        while (!stopFlag && game.produce(link.keys, link.ping)) {
            faults.pass(link, game, game.datagram());
            next += period;
            const bool answered = ownClock ? keysUntil(link, game, next) : keysUntilGameReady(link, game);
            if (!answered && !stopFlag) game.link.lostKeys++;
            // A machine that stalled starts the clock afresh instead of racing to catch up.
            if (Clock::now() - next > 10 * period) next = Clock::now();
            if (statusToTerminal && Clock::now() >= nextStatus) {
                statusLine(game);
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
