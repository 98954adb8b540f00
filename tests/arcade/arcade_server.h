// arcade_server.h: the built asteroids-arcade with MAME headless on the 6502 test program,
// for the tests: whether they can run at all, the server on a loopback address of its
// own, a lock-step run by hand, and what /proc tells of its processes and sockets.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_bot.h"
#include "support/process.h"

namespace arcade_test {

using Datagram = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

inline bool isProgram(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The MAME the server finds by itself: mame on PATH, else Debian's; empty without one.
inline std::string mamePath() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && isProgram(dir + "/mame")) return dir + "/mame";
    return isProgram("/usr/games/mame") ? "/usr/games/mame" : "";
}

inline std::string skipReason() {
    if (mamePath().empty())
        return "MAME not found (mame on PATH or /usr/games/mame): the arcade tests need it (apt-get install mame)";
    struct stat st{};
    if (stat(TEST_ROMS "/asteroid/035143-02.j2", &st) != 0)
        return "the 6502 test program was not assembled (ca65/ld65 from cc65 not found when configuring)";
    return std::string();
}

#define REQUIRE_MAME()                                     \
    do {                                                   \
        const std::string why = arcade_test::skipReason(); \
        if (!why.empty()) GTEST_SKIP() << why;             \
    } while (0)

// The folder that holds a variant of the test program as the set asteroid/ (see
// arcade/CMakeLists.txt).
inline std::string variantRoms(const std::string& name) { return TEST_VARIANTS "/" + name; }

// asteroids-arcade on one loopback address with the test program (or the ROM folder
// given; none: MAME's own rompath), ended by its id.
struct Server {
    ChildProcess process;
    Server(const std::string& address, std::vector<std::string> args, const std::string& roms = TEST_ROMS)
        : process(ARCADE_PATH, with(args, address, roms)) {}
    static std::vector<std::string> with(std::vector<std::string> args, const std::string& address,
                                         const std::string& roms) {
        if (!roms.empty()) args.insert(args.end(), {"--roms", roms});
        args.insert(args.end(), {"--bind", address});
        return args;
    }
    // The next frame datagram, waiting up to 10 s while the server runs.
    bool frame(FakeBot& bot, Datagram& d) {
        for (int waited = 0; waited < 10000; waited += 50) {
            if (bot.receive(d, 50)) return true;
            if (!process.running()) return false;
        }
        return false;
    }
    // MAME is up and the server waits for the bot.
    bool listening(int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (process.errors().find("waiting for the bot") == std::string::npos) {
            if (Clock::now() > deadline || !process.running()) return false;
            usleep(5000);
        }
        return true;
    }
};

// A lock-step run by hand: the key datagram with ping n+1 answers frame n; `keysFor(n)`
// gives its keys (n = 0 for the first one, sent before any frame). Ends when the server
// stops sending.
struct LockStepRun {
    std::vector<Datagram> frames;
    std::vector<uint8_t> keys;  // keys[n]: sent after frame n (keys[0] before the first)
    std::string summary, errors;
    int exitCode = -1;
};

// Plays with a server started with --lockstep that waits for the bot.
template <typename KeysFor>
LockStepRun playLockStep(Server& server, const std::string& address, KeysFor keysFor) {
    LockStepRun run;
    FakeBot bot(address);
    for (uint8_t ping = 1;; ping++) {
        const uint8_t keys = keysFor(run.frames.size());
        run.keys.push_back(keys);
        bot.keys(keys, ping);
        Datagram d;
        if (!server.frame(bot, d)) break;
        run.frames.push_back(d);
    }
    run.exitCode = server.process.waitExit(20000);
    run.summary = server.process.output();
    run.errors = server.process.errors();
    return run;
}

template <typename KeysFor>
LockStepRun runLockStep(const std::string& address, std::vector<std::string> args, KeysFor keysFor,
                        const std::string& roms = TEST_ROMS) {
    args.push_back("--lockstep");
    args.push_back("--json");
    Server server(address, args, roms);
    if (!server.listening(20000)) {
        ADD_FAILURE() << "the server did not come up: " << server.process.errors();
        return LockStepRun();
    }
    return playLockStep(server, address, keysFor);
}

// The processes whose parent is `pid`.
inline std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (dirent* e = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const size_t close = line.rfind(')');
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        if (parent == pid) children.push_back(static_cast<pid_t>(std::stol(e->d_name)));
    }
    closedir(proc);
    return children;
}

// The CPU time a process's main thread has used, in clock ticks (user and system): for
// MAME the thread that runs the emulation and the plugin (others come and go at its start).
inline long long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int i = 3; i <= 15 && rest >> field; i++) {
        if (i == 14) user = std::stoll(field);
        if (i == 15) system = std::stoll(field);
    }
    return user + system;
}

// The TCP ports on which the process listens (from /proc/net/tcp and its descriptors),
// each once: the table is read in pieces, and a line can come twice while sockets change.
inline std::vector<int> listeningPorts(pid_t pid) {
    std::set<std::string> sockets;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* dir = opendir(fds.c_str())) {
        while (dirent* e = readdir(dir)) {
            char target[64];
            const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
            if (n > 0) sockets.insert(std::string(target, static_cast<size_t>(n)));
        }
        closedir(dir);
    }
    std::set<int> ports;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream f(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (state == "0A" && sockets.count("socket:[" + inode + "]"))
            ports.insert(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
    }
    return std::vector<int>(ports.begin(), ports.end());
}

// A shell script in a folder of its own that stands in for MAME.
struct StandIn {
    std::string folder, path;
    explicit StandIn(const std::string& script) {
        char dir[] = "/tmp/asteroids-arcade-standin-XXXXXX";
        folder = mkdtemp(dir) ? dir : "/tmp";
        path = folder + "/mame";
        std::ofstream(path) << "#!/bin/sh\n" << script;
        chmod(path.c_str(), 0755);
    }
    ~StandIn() {
        std::remove(path.c_str());
        std::remove((folder + "/go").c_str());
        rmdir(folder.c_str());
    }
};

}  // namespace arcade_test
