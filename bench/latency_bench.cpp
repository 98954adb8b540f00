// latency_bench.cpp: loopback latency of the built bot, from the moment a frame datagram
// leaves the server's socket to the moment the bot's key datagram arrives there, beside a
// bare UDP echo of the same sizes (1026 bytes out, 8 back) measured in the same run.
// The echo is the floor of this machine: two processes, two system calls each way and
// nothing else. Both are paced alike and measured in alternating blocks, so that a
// change in the machine's load falls on both.
//
//     build-bench/bench/bench_latency [--frames N] [--interval-us U] [--bot PATH]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "replay/replay.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int BLOCK_FRAMES = 250;     // frames per side before switching to the other
constexpr int REPLY_TIMEOUT_MS = 1000;
constexpr int START_TIMEOUT_MS = 5000;

struct Options {
    int frames = 5000;        // per side
    int intervalUs = 1000;    // from one frame's send to the next
    std::string bot = BOT_PATH;
    std::string botAddress = "127.0.0.60";
    std::string echoAddress = "127.0.0.61";
};

sockaddr_in addressOf(const std::string& ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return a;
}

int boundSocket(const std::string& ip, uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    const sockaddr_in a = addressOf(ip, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The echo side: announces itself like the bot does, then answers every datagram with
// eight bytes until it is killed.
[[noreturn]] void runEcho(const std::string& ip) {
    const int fd = boundSocket(ip, 0);
    if (fd < 0) _exit(3);
    const sockaddr_in server = addressOf(ip, SERVER_PORT);
    KeyDatagram reply = makeKeyDatagram();
    sendto(fd, &reply, sizeof reply, 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
    uint8_t buffer[2048];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n == FRAME_DATAGRAM_BYTES) {
            reply.ping = buffer[offsetof(FrameDatagram, pingEcho)];
            sendto(fd, &reply, sizeof reply, 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
        }
    }
}

pid_t startBot(const Options& o) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execl(o.bot.c_str(), o.bot.c_str(), o.botAddress.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

pid_t startEcho(const Options& o) {
    const pid_t pid = fork();
    if (pid == 0) runEcho(o.echoAddress);
    return pid;
}

void stopChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// One side of the measurement: the server's socket, the peer it learnt from the first
// datagram, and the round trips so far.
struct Side {
    explicit Side(const char* sideName) : name(sideName) {}
    const char* name;
    int fd = -1;
    sockaddr_in peer{};
    uint8_t lastPing = 0;
    uint32_t sent = 0;
    int lost = 0;
    std::vector<double> microseconds;
};

bool receiveFrom(Side& side, int timeoutMs, uint8_t* buffer, ssize_t& size) {
    pollfd p{side.fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    socklen_t len = sizeof side.peer;
    size = recvfrom(side.fd, buffer, 2048, 0, reinterpret_cast<sockaddr*>(&side.peer), &len);
    return size > 0;
}

bool awaitHello(Side& side) {
    uint8_t buffer[2048];
    ssize_t size = 0;
    if (!receiveFrom(side, START_TIMEOUT_MS, buffer, size) || size != KEY_DATAGRAM_BYTES) return false;
    side.lastPing = buffer[7];
    return true;
}

// Sends one frame in step with the peer's last ping and times the answer.
void roundTrip(Side& side, FrameDatagram& frame) {
    frame.frameNo = static_cast<uint8_t>(side.sent + 1u);
    frame.pingEcho = side.lastPing;
    side.sent++;
    uint8_t buffer[2048];
    ssize_t size = 0;
    const Clock::time_point start = Clock::now();
    sendto(side.fd, &frame, sizeof frame, 0, reinterpret_cast<const sockaddr*>(&side.peer), sizeof side.peer);
    for (;;) {
        if (!receiveFrom(side, REPLY_TIMEOUT_MS, buffer, size)) {
            side.lost++;
            return;
        }
        if (size == KEY_DATAGRAM_BYTES) break;
    }
    const Clock::time_point end = Clock::now();
    side.lastPing = buffer[7];
    side.microseconds.push_back(std::chrono::duration<double, std::micro>(end - start).count());
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (a == "--frames")
            o.frames = std::atoi(v);
        else if (a == "--interval-us")
            o.intervalUs = std::atoi(v);
        else if (a == "--bot")
            o.bot = v;
        else if (a == "--bot-address")
            o.botAddress = v;
        else if (a == "--echo-address")
            o.echoAddress = v;
        else
            return false;
    }
    return o.frames > 0 && o.intervalUs >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: bench_latency [--frames N] [--interval-us U] [--bot PATH]\n"
                     "                     [--bot-address IP] [--echo-address IP]\n");
        return 2;
    }
    std::vector<Recording> games;
    std::string error;
    if (!loadRecordingDir(ASTRO_RECORDINGS_DIR, games, error)) {
        std::fprintf(stderr, "bench_latency: %s\n", error.c_str());
        return 2;
    }
    std::vector<FrameDatagram> frames;
    for (const Recording& g : games) frames.insert(frames.end(), g.frames.begin(), g.frames.end());

    Side bot("asteroids-bot"), echo("bare UDP echo");
    bot.fd = boundSocket(o.botAddress, SERVER_PORT);
    echo.fd = boundSocket(o.echoAddress, SERVER_PORT);
    if (bot.fd < 0 || echo.fd < 0) {
        std::fprintf(stderr, "bench_latency: cannot bind port %d on %s and %s\n", SERVER_PORT, o.botAddress.c_str(),
                     o.echoAddress.c_str());
        return 2;
    }
    const pid_t botPid = startBot(o);
    const pid_t echoPid = startEcho(o);
    int status = 0;
    for (Side* side : {&bot, &echo})
        if (status == 0 && !awaitHello(*side)) {
            std::fprintf(stderr, "bench_latency: %s sent no first datagram\n", side->name);
            status = 1;
        }

    const auto interval = std::chrono::microseconds(o.intervalUs);
    size_t next = 0;
    for (int done = 0; status == 0 && done < o.frames; done += BLOCK_FRAMES) {
        const int block = std::min(BLOCK_FRAMES, o.frames - done);
        for (Side* side : {&bot, &echo}) {
            for (int k = 0; k < block; k++) {
                const Clock::time_point due = Clock::now() + interval;
                FrameDatagram& frame = frames[next++ % frames.size()];
                roundTrip(*side, frame);
                std::this_thread::sleep_until(due);
            }
        }
        if (bot.lost > 10 || echo.lost > 10) {
            std::fprintf(stderr, "bench_latency: too many frames without an answer\n");
            status = 1;
        }
    }
    stopChild(botPid);
    stopChild(echoPid);
    if (status != 0) return status;

    std::printf("loopback round trip, frame datagram out to key datagram back: %d frames each, one every %d us\n",
                o.frames, o.intervalUs);
    std::printf("%-16s %10s %10s %10s %6s\n", "", "median us", "p99 us", "max us", "lost");
    double med[2], p99[2];
    int i = 0;
    for (const Side* side : {&bot, &echo}) {
        med[i] = percentile(side->microseconds, 0.5);
        p99[i] = percentile(side->microseconds, 0.99);
        std::printf("%-16s %10.1f %10.1f %10.1f %6d\n", side->name, med[i], p99[i],
                    percentile(side->microseconds, 1.0), side->lost);
        i++;
    }
    std::printf("%-16s %10.2f %10.2f\n", "ratio bot/echo", med[1] > 0 ? med[0] / med[1] : 0.0,
                p99[1] > 0 ? p99[0] / p99[1] : 0.0);
    return 0;
}
