// server.cpp: the UDP side of a game server, POSIX sockets: the simulator's, and the
// arcade machine's in MAME. The only file of the game servers' shared part that touches
// the network, the clock or the signals.
#include "server/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "server/frame_rate.h"
#include "server/key_intake.h"
#include "server/random.h"

namespace server {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int MAX_BURST = 4;
constexpr int SOCKET_BUFFER_BYTES = 1 << 20;
constexpr int STOP_CHECK_MS = 100;  // the longest a wait goes without looking at the stop flag
constexpr int DRAIN_LIMIT = 256;    // datagrams taken at a time: a flood cannot hold the server

volatile std::sig_atomic_t stopFlag = 0;  // the signal that asked for the stop

void onStop(int signal) { stopFlag = signal; }

// The status line on standard error; on a terminal it overwrites itself and is ended
// before any other message.
class StatusLine {
public:
    StatusLine(const char* program, Clock::time_point start)
        : program_(program), terminal_(isatty(2) != 0), next_(start + PERIOD) {}

    void update(const FrameSource& game) {
        const Clock::time_point now = Clock::now();
        if (now < next_) return;
        next_ += PERIOD;
        if (next_ <= now) next_ = now + PERIOD;  // at most one report per period after a stall
        const GameStatus g = game.status();
        char wave[24] = "";
        if (g.wave >= 0) std::snprintf(wave, sizeof wave, "  wave %d", g.wave);
        char text[192];
        if (g.frameLimit > 0)
            std::snprintf(text, sizeof text, "frame %llu/%llu  %s/%s  score %u  ships %d%s  game %d",
                          static_cast<unsigned long long>(g.frames), static_cast<unsigned long long>(g.frameLimit),
                          gameTime(g.frames).text, gameTime(g.frameLimit).text, g.score, g.ships, wave, g.game);
        else
            std::snprintf(text, sizeof text, "frame %llu  %s  score %u  ships %d%s  game %d",
                          static_cast<unsigned long long>(g.frames), gameTime(g.frames).text, g.score, g.ships,
                          wave, g.game);
        if (terminal_) {
            std::fprintf(stderr, "\r%s      ", text);
            open_ = true;
        } else {
            std::fprintf(stderr, "%s: %s\n", program_, text);
        }
        std::fflush(stderr);
    }

    void end() {
        if (open_) std::fputc('\n', stderr);
        open_ = false;
    }

private:
    static constexpr auto PERIOD = std::chrono::seconds(STATUS_SECONDS);
    struct Minutes {
        char text[32];
    };
    // m:ss of game time at the arcade's frame rate.
    static Minutes gameTime(uint64_t frames) {
        const auto seconds = static_cast<unsigned long long>(static_cast<double>(frames) / ARCADE_FRAME_RATE);
        Minutes m;
        std::snprintf(m.text, sizeof m.text, "%llu:%02llu", seconds / 60, seconds % 60);
        return m;
    }

    const char* program_;
    bool terminal_;
    bool open_ = false;
    Clock::time_point next_;
};

// The datagrams one receive call takes: up to DRAIN_LIMIT, each cut to its first bytes
// (a key datagram is 8), with its length on the wire. Filled by recvmmsg, so that a frame
// whose answer is waiting costs one system call, and a flood DRAIN_LIMIT datagrams a call.
struct Inbox {
    static constexpr size_t BYTES = 64;
    uint8_t data[DRAIN_LIMIT][BYTES];
    sockaddr_in from[DRAIN_LIMIT];
    iovec parts[DRAIN_LIMIT];
    mmsghdr headers[DRAIN_LIMIT];

    Inbox() {
        for (int i = 0; i < DRAIN_LIMIT; i++) {
            parts[i] = {data[i], BYTES};
            headers[i] = {};
            headers[i].msg_hdr.msg_iov = &parts[i];
            headers[i].msg_hdr.msg_iovlen = 1;
            headers[i].msg_hdr.msg_name = &from[i];
            headers[i].msg_hdr.msg_namelen = sizeof from[i];
        }
    }
};

struct Link {
    int fd = -1;
    const char* program;
    StatusLine* status = nullptr;
    KeyIntake intake;                  // the peer, its keys and ping, the strangers told
    sockaddr_in peer{};                // where the frames go, once the intake knows the peer
    Clock::time_point lastKeys;        // when the peer's last key datagram came
    LinkCounters* counters = nullptr;  // the run's
    RecordWriter* record = nullptr;    // or none
    Inbox* inbox = nullptr;            // where datagrams are received
    int receiveWaitMs = 0;             // the socket's receive time-out; 0: not set yet
};

// Recordings number their records by the game frame made last.
uint32_t frameNumber(const FrameSource& game) { return static_cast<uint32_t>(game.status().frames); }

// A line on standard error from the server during the run.
void say(Link& link, const char* text) {
    if (link.status) link.status->end();
    std::fprintf(stderr, "%s: %s\n", link.program, text);
}

// One datagram taken: the intake's verdict, counted, recorded. True for a key datagram.
bool takeOne(Link& link, FrameSource& game, const sockaddr_in& from, const uint8_t* data, long size) {
    const Sender sender{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
    const Intake what = link.intake.take(sender, data, size);
    if (link.intake.message()[0]) say(link, link.intake.message());
    if (what != Intake::Keys) {
        link.counters->badDatagrams++;
        return false;
    }
    link.counters->keysReceived++;
    if (link.record) link.record->keys(frameNumber(game), data);
    link.peer = from;
    return true;
}

// Takes the datagrams waiting, up to DRAIN_LIMIT, in one system call; with `block`, first
// waits up to the socket's receive time-out for one to come. True when a key datagram of
// the peer was among them (the newest counts).
bool takeWaiting(Link& link, FrameSource& game, bool block) {
    Inbox& in = *link.inbox;
    const int flags = MSG_TRUNC | (block ? MSG_WAITFORONE : MSG_DONTWAIT);
    const int n = recvmmsg(link.fd, in.headers, DRAIN_LIMIT, flags, nullptr);
    bool keys = false;
    for (int i = 0; i < n; i++) {
        keys = takeOne(link, game, in.from[i], in.data[i], static_cast<long>(in.headers[i].msg_len)) || keys;
        in.headers[i].msg_hdr.msg_namelen = sizeof in.from[i];  // the call wrote the sender's length
    }
    if (keys) link.lastKeys = Clock::now();
    return keys;
}

// How long a blocking receive waits: the socket's receive time-out, changed only when the
// wait wanted differs from the last one (so not from frame to frame). More than 0 ms.
void setReceiveWait(Link& link, int ms) {
    if (ms == link.receiveWaitMs) return;
    const timeval wait{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    setsockopt(link.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    link.receiveWaitMs = ms;
}

// Waits up to `timeoutMs` (negative: for ever) for a key datagram, taking every further
// one already waiting with it, so that the newest counts. True when one came; false on
// time-out or stop. An answer that is already waiting, or that comes within the first
// wait, costs one system call.
bool awaitKeys(Link& link, FrameSource& game, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    long long left = timeoutMs;
    while (!stopFlag) {
        setReceiveWait(link,
                       timeoutMs < 0 ? STOP_CHECK_MS : static_cast<int>(std::min<long long>(left, STOP_CHECK_MS)));
        if (takeWaiting(link, game, true)) return true;
        if (timeoutMs >= 0) {
            left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
        }
    }
    return false;
}

void sendFrame(Link& link, FrameSource& game, const uint8_t* datagram) {
    sendto(link.fd, datagram, FRAME_DATAGRAM_BYTES, 0, reinterpret_cast<const sockaddr*>(&link.peer),
           sizeof link.peer);
    if (link.record) link.record->frame(frameNumber(game), datagram);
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
            link.counters->framesDropped++;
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
        link.counters->framesBurst += static_cast<uint64_t>(heldCount);
        heldCount = burstLength = 0;
        return true;
    }
};

// Real time, the server's clock: takes the keys that arrive until `next`. True when any did.
bool keysUntil(Link& link, FrameSource& game, Clock::time_point next) {
    bool answered = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= next || stopFlag) break;
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now).count();
        const timespec wait{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        pollfd p{link.fd, POLLIN, 0};
        if (ppoll(&p, 1, &wait, nullptr) > 0 && takeWaiting(link, game, false)) answered = true;
    }
    return answered;
}

// Real time, the game's own clock: takes the keys that arrive, and hands them to the game
// at once, until the game has its next frame ready. True when any keys came.
bool keysUntilGameReady(Link& link, FrameSource& game) {
    bool answered = false;
    pollfd p[2] = {{link.fd, POLLIN, 0}, {game.clockDescriptor(), POLLIN, 0}};
    while (!stopFlag) {
        const int ready = poll(p, 2, STOP_CHECK_MS);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (p[0].revents && takeWaiting(link, game, false)) {
            game.keysArrived(link.intake.keys());
            answered = true;
        }
        // Quiet for a while: the game is asked too, so that it can tell a stopped clock.
        if ((p[1].revents || ready == 0) && game.frameReady()) break;
    }
    return answered;
}

}  // namespace

void catchStopSignals() {
    struct sigaction action{};
    action.sa_handler = onStop;  // no SA_RESTART: waits end with EINTR
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() { return stopFlag != 0; }

int stopSignal() { return stopFlag; }

void noteEnd(RunResult& result, const FrameSource& game) {
    result.signal = stopFlag;
    result.end = stopFlag ? RunEnd::Interrupted : game.end();
}

int bindSocket(const ServerOptions& options, int& fd) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);  // never MAME's, nor any other child's
    if (fd < 0) {
        std::fprintf(stderr, "%s: cannot open a UDP socket: %s\n", options.program, std::strerror(errno));
        return EXIT_SETUP;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(options.port);
    if (inet_pton(AF_INET, options.bind, &local.sin_addr) != 1) {
        std::fprintf(stderr, "%s: not an IPv4 address: '%s'\n", options.program, options.bind);
        close(fd);
        fd = -1;
        return EXIT_SETUP;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "%s: cannot bind %s:%u: %s\n", options.program, options.bind, options.port,
                     std::strerror(errno));
        close(fd);
        fd = -1;
        return EXIT_SETUP;
    }
    const int bufferBytes = SOCKET_BUFFER_BYTES;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    return 0;
}

int serve(FrameSource& game, const ServerOptions& options, RunResult& result) {
    int fd = -1;
    if (bindSocket(options, fd) != 0) {
        result = RunResult{};
        return EXIT_SETUP;
    }
    return serve(game, options, result, fd);
}

int serve(FrameSource& game, const ServerOptions& options, RunResult& result, int fd) {
    result = RunResult{};
    Link link;
    link.program = options.program;
    link.counters = &result.link;
    link.record = options.record;
    link.fd = fd;
    // The port bound, which the system picks for port 0.
    sockaddr_in local{};
    socklen_t localSize = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize);

    Inbox inbox;
    link.inbox = &inbox;
    Faults faults{Rng(options.faultSeed), options.drop, options.burst, {}, 0, 0};

    std::fprintf(stderr, "%s: %s, %s, waiting for the bot on %s:%u\n", options.program, game.describe().c_str(),
                 options.lockstep ? "lock-step" : "real time", options.bind, ntohs(local.sin_port));
    awaitKeys(link, game, -1);
    const Clock::time_point start = Clock::now();
    StatusLine status(options.program, start);
    link.status = &status;
    bool silent = false;

    if (options.lockstep) {
        // Each answer releases the next frame; silence for timeoutMs counts as a lost key,
        // and silence for the silence limit ends the run.
        const int silenceMs = silenceLimitMs(options.timeoutMs);
        while (!stopFlag && game.produce(link.intake.keys(), link.intake.ping())) {
            status.update(game);
            if (!faults.pass(link, game, game.datagram())) continue;
            if (awaitKeys(link, game, options.timeoutMs) || stopFlag) continue;
            result.link.lostKeys++;
            if (Clock::now() - link.lastKeys >= std::chrono::milliseconds(silenceMs)) {
                char text[96];
                std::snprintf(text, sizeof text, "no key datagram for %g s: the bot is gone?",
                              static_cast<double>(silenceMs) / 1000.0);
                say(link, text);
                silent = true;
                break;
            }
        }
    } else {
        // Frames at the arcade's rate (the server's clock or the game's own); keys that
        // arrive act from the next frame on.
        const bool serverClock = game.clockDescriptor() < 0;
        const auto period = std::chrono::nanoseconds(static_cast<long long>(1e9 / ARCADE_FRAME_RATE));
        Clock::time_point next = start;
        while (!stopFlag && game.produce(link.intake.keys(), link.intake.ping())) {
            faults.pass(link, game, game.datagram());
            next += period;
            const bool answered = serverClock ? keysUntil(link, game, next) : keysUntilGameReady(link, game);
            if (!answered && !stopFlag) result.link.lostKeys++;
            // A machine that stalled starts the clock afresh instead of racing to catch up.
            if (Clock::now() - next > 10 * period) next = Clock::now();
            status.update(game);
        }
    }
    status.end();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    noteEnd(result, game);
    if (silent && !stopFlag) result.end = RunEnd::Silent;
    close(link.fd);
    return 0;
}

}  // namespace server
