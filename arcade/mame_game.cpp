// mame_game.cpp: MAME as a child process, asked first what it is, and the frames and keys
// between it and the UDP server.
#include "arcade/mame_game.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "server/server.h"

namespace arcade {

// Runs MAME as a child process and serves as the frame source of the UDP server. start() first
// asks MAME short questions through runProbe, then launch() forks the real run and admit() waits
// for the plugin's connection. Frames arrive there: receive() fills in_, takeBuffered() cuts one
// whole frame into list_, and produce() makes the datagram from it. Keys go back through control_,
// which is MAME's standard input. lost_, stalled_ and pluginError_ record how a run broke; end(),
// failed() and finish() read them, and failed() has to be called before finish().
const char* const ROM_FILES[5] = {"035145-04e.ef2", "035144-04e.h2", "035143-02.j2", "035127-02.np3",
                                  "034602-01.c8"};

namespace {

using Clock = std::chrono::steady_clock;

constexpr int CONNECT_SECONDS = 30;    // MAME's start-up, until the plugin connects
constexpr int FIRST_FRAME_SECONDS = 15;  // the machine's start, until its first frame
constexpr int HELLO_MS = 2000;         // for a connection to show the secret
constexpr int EXIT_SECONDS = 5;        // for MAME to end once asked
constexpr int WAIT_STEP_MS = 100;      // the longest a wait goes without looking at the stop flag
constexpr size_t SECRET_BYTES = 16;    // 32 hex digits
constexpr size_t HELLO_BYTES = 1 + 2 * SECRET_BYTES;
constexpr size_t FRAME_MESSAGE = 1 + VECTOR_RAM_BYTES;
constexpr size_t OUTPUT_TAIL = 2000;  // bytes of MAME's output shown when it fails
constexpr size_t MAX_PENDING = 16;    // connections waiting to show the secret
constexpr int TOLD_STRANGERS = 16;    // strangers named; the ones after them are refused without a word

// Rounds up, so that a rest of 0.3 ms counts as 1 and not as 0; a result of 0 or less means that
// the deadline has come.
int msLeft(Clock::time_point deadline) {
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

bool isFile(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isProgram(const std::string& path) { return isFile(path) && access(path.c_str(), X_OK) == 0; }

// Ignores a negative descriptor, so launch() can pass the result of socket() before it checks it.
void closeOnExec(int fd) {
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// In a child after fork: every descriptor above standard error closed, so that MAME holds
// none of the server's (its sockets, the recording, the listener).
void closeInherited() {
#if defined(__linux__) && defined(SYS_close_range)
    // A kernel without this call returns an error, and the loop below does the work instead.
    if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return;
#endif
    const long max = sysconf(_SC_OPEN_MAX);
    // sysconf can return -1 or a very large limit, and the loop then stops at 65536. With a limit
    // of 1024 it closes 3 to 1023.
    for (int fd = 3; fd < (max > 0 && max < 65536 ? max : 65536); fd++) close(fd);
}

// Index 4 is the last of the five names and gets " and " before it; a change in the length of
// ROM_FILES has to be followed here.
std::string romList() {
    std::string list;
    for (int i = 0; i < 5; i++) list += std::string(i == 0 ? "" : i == 4 ? " and " : ", ") + ROM_FILES[i];
    return list;
}

std::string commandText(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
    return text;
}

// The pointers lead into the strings of `args`, which must therefore outlive the result and stay
// unchanged. execv needs the null pointer at the end.
std::vector<char*> argvOf(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return argv;
}

// What a question to MAME gave: its output (standard output and error together).
struct Probe {
    std::string output;
    bool ran = false;       // it was started and ended by itself
    bool timedOut = false;  // ... or it took longer than PROBE_SECONDS and was killed
    // As waitpid stored it, so it has to be read with WIFEXITED and its relatives, and only when
    // `ran` is true.
    int status = 0;
};

// Runs a program with a time limit, in a process group of its own (killed whole when the
// time is up or a stop signal comes), and gathers what it writes.
Probe runProbe(std::vector<std::string> args) {
    // If pipe or fork fails, the Probe goes back with its defaults: `ran` false and no output,
    // which probeSaid words as "printed nothing".
    Probe probe;
    int out[2];
    if (pipe(out) != 0) return probe;
    closeOnExec(out[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        // Standard input is /dev/null, so a program that reads gets end of file at once and does
        // not wait at the user's terminal.
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        closeInherited();
        std::vector<char*> argv = argvOf(args);
        execv(argv[0], argv.data());
        // _exit and not exit: the child holds a copy of the parent's unwritten stdio buffers,
        // which exit would write a second time.
        _exit(127);
    }
    // The parent's copy of the writing end has to go, or read would never report end of file.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return probe;
    }
    setpgid(pid, pid);  // either side may come first
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(PROBE_SECONDS);
    bool open = true, reaped = false;
    // Two things must happen, in either order: the pipe comes to its end and the child is reaped.
    // Leaving after the first could lose output or leave a zombie.
    while (open || !reaped) {
        if (server::stopRequested() || Clock::now() > deadline) {
            // The negative number signals the whole group, so children that the program started
            // end with it. The group has to exist by now, which is why both sides call setpgid.
            kill(-pid, SIGKILL);
            probe.timedOut = !server::stopRequested();
            break;
        }
        if (open) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, WAIT_STEP_MS) > 0) {
                char buffer[4096];
                const ssize_t n = read(out[0], buffer, sizeof buffer);
                if (n > 0) probe.output.append(buffer, static_cast<size_t>(n));
                if (n == 0 || (n < 0 && errno != EINTR)) open = false;
            }
        } else {
            // The pipe is closed but the program still runs: there is nothing left to poll, so a
            // short sleep keeps the loop from spinning.
            usleep(10000);
        }
        if (!reaped && waitpid(pid, &probe.status, WNOHANG) == pid) reaped = true;
        // A grandchild may still hold the writing end, and then end of file would not come. Once
        // the child is reaped, the pipe counts as finished as soon as a poll finds nothing in it.
        if (reaped && open) {  // what is left in the pipe, from a child that has ended
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) open = false;
        }
    }
    close(out[0]);
    // Reached without a reaped child only after the SIGKILL above, so this wait is short. `reaped`
    // stays false, and so `ran` is false for a program that was killed.
    if (!reaped) waitpid(pid, &probe.status, 0);
    probe.ran = reaped;
    return probe;
}

// What a probe said, for a message: its command and its output, or that it printed nothing.
std::string probeSaid(const std::vector<std::string>& args, const Probe& p) {
    const std::string command = "'" + commandText(args) + "'";
    if (p.timedOut) return command + " did not answer within " + std::to_string(PROBE_SECONDS) + " s";
    std::string status;
    if (p.ran && WIFEXITED(p.status)) status = " (exit status " + std::to_string(WEXITSTATUS(p.status)) + ")";
    if (p.ran && WIFSIGNALED(p.status)) status = " (ended by signal " + std::to_string(WTERMSIG(p.status)) + ")";
    if (p.output.find_first_not_of(" \t\r\n") == std::string::npos) return command + " printed nothing" + status;
    std::string text = p.output;
    // Keeps the beginning, where a short answer says what it is; mameOutput() keeps the end of a
    // long run instead.
    if (text.size() > OUTPUT_TAIL) text = text.substr(0, OUTPUT_TAIL) + "...";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return command + " said" + status + ":\n" + text;
}

// The value of `key` in `mame -showconfig` output, or empty.
std::string configValue(const std::string& config, const char* key) {
    std::istringstream lines(config);
    for (std::string line; std::getline(lines, line);) {
        const size_t length = std::strlen(key);
        // The key must be followed by a blank, so that looking for "plugins" passes over a line
        // that starts with "pluginspath". The first line that fits decides, even if its value is
        // empty.
        if (line.compare(0, length, key) != 0 || line.size() <= length ||
            (line[length] != ' ' && line[length] != '\t'))
            continue;
        const size_t begin = line.find_first_not_of(" \t", length);
        if (begin == std::string::npos) return std::string();
        std::string value = line.substr(begin);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
        return value;
    }
    return std::string();
}

// $NAME and ${NAME} replaced by the environment's values, as MAME reads its paths.
std::string expanded(const std::string& path) {
    std::string out;
    for (size_t i = 0; i < path.size(); i++) {
        // A '$' as the last character has no name after it and is kept as it is.
        if (path[i] != '$' || i + 1 == path.size()) {
            out += path[i];
            continue;
        }
        const bool braced = path[i + 1] == '{';
        size_t end = i + 1 + braced;
        while (end < path.size() && (std::isalnum(static_cast<unsigned char>(path[end])) || path[end] == '_'))
            end++;
        const std::string name = path.substr(i + 1 + braced, end - i - 1 - braced);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        out += value ? value : "";
        // Leaves i on the last character used, since the loop adds one. In "${HOME}/roms" the name
        // ends at index 6, the brace, so i becomes 6 and the copy goes on at the slash. In
        // "$HOME/roms" `end` is 5, the slash itself, so i becomes 4.
        i = end - (braced && end < path.size() && path[end] == '}' ? 0 : 1);
    }
    return out;
}

std::string currentFolder() {
    char here[PATH_MAX];
    return getcwd(here, sizeof here) ? std::string(here) : std::string(".");
}

// Follows symbolic links, so a link in a bin folder leads to the folder where MAME really lies. A
// program directly under the root gives "/", and a name without a slash gives the current folder.
std::string folderOf(const std::string& program) {
    char real[PATH_MAX];
    const std::string path = realpath(program.c_str(), real) ? std::string(real) : program;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? currentFolder() : path.substr(0, slash == 0 ? 1 : slash);
}

// A folder of MAME's path made absolute: as MAME would find it from here, else beside the
// MAME program (where upstream's releases keep plugins/ and expect to be started from).
std::string absoluteFolder(const std::string& entry, const std::string& mameFolder) {
    const std::string path = expanded(entry);
    if (!path.empty() && path[0] == '/') return path;
    const std::string here = currentFolder() + "/" + path;
    if (isDirectory(here)) return here;
    const std::string beside = mameFolder + "/" + path;
    // If neither folder exists, the path from the current folder is returned all the same; the
    // caller then finds no boot.lua in it.
    return isDirectory(beside) ? beside : here;
}

// "1.2.3.4:5" of a connected socket's peer.
std::string peerText(int fd, uint16_t& port) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    // Stays 0 if the peer cannot be read. Otherwise the port is in host byte order, as processOf()
    // needs it.
    port = 0;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return "an unknown peer";
    char address[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    port = ntohs(peer.sin_port);
    return std::string(address) + ":" + std::to_string(port);
}

// The local process that holds the TCP connection from `peerPort` to `ourPort`, as
// " (process PID NAME)"; empty where the system does not tell (Linux does, through /proc).
std::string processOf(uint16_t peerPort, uint16_t ourPort) {
    std::ifstream table("/proc/net/tcp");
    char local[16], remote[16];
    // The table writes ports as four upper-case hex digits, so 40000 is looked for as ":9C40". The
    // row wanted is the peer's own end, whose local port is peerPort; our end of the same
    // connection has the two the other way round.
    std::snprintf(local, sizeof local, ":%04X", peerPort);
    std::snprintf(remote, sizeof remote, ":%04X", ourPort);
    std::string inode;
    for (std::string line; inode.empty() && std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, from, to, state, queues, timer, retransmits, uid, timeout, node;
        fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid >> timeout >> node;
        if (from.size() > 5 && to.size() > 5 && from.compare(from.size() - 5, 5, local) == 0 &&
            to.compare(to.size() - 5, 5, remote) == 0)
            inode = node;
    }
    // Inode 0 stands for a connection that no open socket holds any more, so there is no process
    // to look for.
    if (inode.empty() || inode == "0") return std::string();
    const std::string socket = "socket:[" + inode + "]";
    DIR* proc = opendir("/proc");
    if (!proc) return std::string();
    std::string found;
    while (dirent* e = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        const std::string fds = std::string("/proc/") + e->d_name + "/fd";
        DIR* dir = opendir(fds.c_str());
        // The descriptors of another user's process usually cannot be listed; such a process is
        // passed over, and the result may stay empty.
        if (!dir) continue;
        while (dirent* f = readdir(dir)) {
            char target[64];
            const ssize_t n = readlink((fds + "/" + f->d_name).c_str(), target, sizeof target - 1);
            // The link's text has no zero byte at its end, so it is compared by the length that
            // readlink gave.
            if (n <= 0 || socket.compare(0, std::string::npos, target, static_cast<size_t>(n)) != 0) continue;
            std::string name;
            std::getline(std::ifstream(std::string("/proc/") + e->d_name + "/comm"), name);
            found = std::string(" (process ") + e->d_name + (name.empty() ? "" : " " + name) + ")";
            break;
        }
        closedir(dir);
        if (!found.empty()) break;
    }
    closedir(proc);
    return found;
}

// send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed other end into a false return; without it SIGPIPE could end the server when MAME
// is gone. It works on sockets only, which is why control_ is not a pipe.
bool sendAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Returns an empty string if the random bytes cannot be read in full. "%02x" keeps leading zeros
// (5 becomes "05"), so a secret has exactly 32 digits, the length that HELLO_BYTES counts on.
std::string hexSecret() {
    unsigned char bytes[SECRET_BYTES];
    std::FILE* random = std::fopen("/dev/urandom", "rb");
    const bool ok = random && std::fread(bytes, 1, sizeof bytes, random) == sizeof bytes;
    if (random) std::fclose(random);
    if (!ok) return std::string();
    std::string text;
    char digits[3];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

}  // namespace

std::string findMame(const char* given) {
    // A path given by the user is tested as it stands: PATH is not searched for it, and there is
    // no fallback if it is not a program.
    if (given) return isProgram(given) ? std::string(given) : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // `<=` gives the loop one turn for an empty last entry and ends it once begin has passed the
    // end. Empty entries are skipped, not read as the current folder.
    for (size_t begin = 0; begin <= dirs.size();) {
        size_t end = dirs.find(':', begin);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(begin, end - begin);
        if (!dir.empty() && isProgram(dir + "/mame")) return dir + "/mame";
        begin = end + 1;
    }
    return isProgram("/usr/games/mame") ? std::string("/usr/games/mame") : std::string();
}

// Judges by the text MAME printed, not by its exit status. A missing set, missing files and wrong
// lengths are tested in that order, and the first found is returned as the error. Other contents
// only fill `notes`, and the run goes on. An empty return means that nothing stands in the way.
std::string judgeRoms(const std::string& verifyOutput, const std::string& where, std::string& notes) {
    notes.clear();
    std::string missing, wrongSize, otherContent;
    int listed = 0, absent = 0;
    const auto add = [](std::string& list, const std::string& item) { list += (list.empty() ? "" : ", ") + item; };
    for (const char* f : ROM_FILES) {
        // "asteroid    : 035145-04e.ef2 (2048 bytes) - INCORRECT LENGTH: 1000 bytes"
        const std::string head = std::string(": ") + f + " (";
        const size_t at = verifyOutput.find(head);
        // A file that the output does not name counts neither as present nor as missing.
        if (at == std::string::npos) continue;
        listed++;
        const size_t end = verifyOutput.find('\n', at);
        const std::string line = verifyOutput.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const size_t length = line.find("INCORRECT LENGTH:");
        if (line.find("NOT FOUND") != std::string::npos) {
            add(missing, f);
            absent++;
        } else if (length != std::string::npos) {
            // For the line above, the number right after the opening bracket is 2048. "INCORRECT
            // LENGTH:" has 17 characters, so the second number is read from behind it and is 1000;
            // strtoul skips the blank.
            const unsigned long expected = std::strtoul(line.c_str() + head.size(), nullptr, 10);
            const unsigned long has = std::strtoul(line.c_str() + length + 17, nullptr, 10);
            add(wrongSize, std::string(f) + " has " + std::to_string(has) + " bytes where the arcade's has " +
                               std::to_string(expected));
        } else if (line.find("INCORRECT CHECKSUM") != std::string::npos) {
            add(otherContent, f);
        }
    }
    const std::string set = MACHINE;
    const bool noSet = verifyOutput.find("romset \"" + set + "\" not found") != std::string::npos;
    // No files listed at all is not enough to say that the set is missing, hence the test for
    // listed > 0.
    if (noSet || (listed > 0 && absent == listed))
        return "no ROM set of the arcade game in " + where + ": MAME looks for a folder " + set + "/, or " + set +
               ".zip or " + set + ".7z, with the files " + romList();
    if (!missing.empty())
        return "the " + set + " set in " + where + " lacks " + missing + ": MAME needs " + romList();
    if (!wrongSize.empty()) return "the " + set + " set in " + where + " will not do: " + wrongSize;
    // The limit of 60 tells whether all five names are in the list: the four longest make 52
    // characters and 6 for the separators, 58 in all, while five make 64 and 8, so 72.
    if (!otherContent.empty())
        notes = "MAME finds other contents than the arcade's in " +
                (otherContent.size() > 60 ? std::string("all the files") : otherContent) + " of the set in " +
                where + ": running them anyway";
    return std::string();
}

MameGame::MameGame(const MameOptions& options) : options_(options), watch_(options.games) {}

// May follow an explicit finish(): the first call leaves pid_ and the descriptors at -1 and the
// log's path empty, so the second finds nothing to do.
MameGame::~MameGame() { finish(); }

void MameGame::say(const std::string& text) const {
    std::fprintf(stderr, "%s: %s\n", options_.program, text.c_str());
}

// Asks MAME for its version, its configuration and its verdict on the ROM set, each in a run of
// its own. The stop flag is looked at after each run, before its output is judged, because a probe
// that was killed has incomplete output. On success mame_, pluginsPath_ and where_ are filled for
// launch() and the messages.
bool MameGame::probe(std::string& error) {
    mame_ = findMame(options_.mame);
    if (mame_.empty()) {
        error = options_.mame ? std::string("cannot run MAME at ") + options_.mame
                              : "MAME not found (neither mame on PATH nor /usr/games/mame): install it "
                                "(Debian: apt-get install mame) or give --mame PATH";
        return false;
    }
    const auto stopped = [&error](const char* what) {
        error = std::string("stopped while asking MAME ") + what;
        return false;
    };

    // The version: the plugin's Lua calls are there from OLDEST_MAME on.
    const std::vector<std::string> versionArgs = {mame_, "-version"};
    const Probe version = runProbe(versionArgs);
    if (server::stopRequested()) return stopped("its version");
    int major = -1, minor = -1;
    // From "0.251 (mame0251)" this takes 0 and 251. Anything that does not start with two numbers
    // joined by a dot ends the start, with the output shown.
    if (std::sscanf(version.output.c_str(), " %d.%d", &major, &minor) != 2) {
        error = "cannot tell which MAME " + mame_ + " is: " + probeSaid(versionArgs, version);
        return false;
    }
    const std::string number = std::to_string(major) + "." + std::to_string(minor);
    // The minor number is compared only under major 0, so a 1.0 would pass as newer.
    if (major == 0 && minor < OLDEST_MAME) {
        error = mame_ + " is MAME " + number + "; the plugin needs MAME 0." + std::to_string(OLDEST_MAME) +
                " or newer (its Lua interface)";
        return false;
    }
    if (major == 0 && minor < TRIED_MAME)
        say("MAME " + number + " is older than the 0." + std::to_string(TRIED_MAME) +
            " this was tried with; the plugin says what it lacks, if anything");

    // Its paths: the plugins' (whose boot.lua starts every plugin) and the ROMs'.
    const std::vector<std::string> configArgs = {mame_, "-showconfig"};
    const Probe config = runProbe(configArgs);
    if (server::stopRequested()) return stopped("its configuration");
    const std::string ownPlugins = configValue(config.output, "pluginspath");
    const std::string mameFolder = folderOf(mame_);
    bool boot = false;
    pluginsPath_.clear();
    for (size_t begin = 0; begin < ownPlugins.size();) {
        size_t end = ownPlugins.find(';', begin);
        if (end == std::string::npos) end = ownPlugins.size();
        const std::string entry = ownPlugins.substr(begin, end - begin);
        begin = end + 1;
        if (entry.empty()) continue;
        const std::string folder = absoluteFolder(entry, mameFolder);
        // One folder with boot.lua is enough, but the others stay in the path too. Each ends in
        // ";", so that the plugin's own folder can simply be added after the loop.
        boot = boot || isFile(folder + "/boot.lua");
        pluginsPath_ += folder + ";";
    }
    if (!boot) {
        error = "MAME's plugin path (" + (ownPlugins.empty() ? std::string("none") : ownPlugins) +
                ") has no boot.lua, which MAME needs to start any plugin: set pluginspath in its mame.ini to "
                "the plugins folder that came with MAME; " +
                probeSaid(configArgs, config);
        return false;
    }
    char real[PATH_MAX];
    // Added after the test for boot.lua, so that a file of that name in this folder cannot stand
    // in for MAME's own.
    pluginsPath_ += realpath(options_.plugins, real) ? std::string(real) : std::string(options_.plugins);

    if (options_.roms) {
        where_ = options_.roms;
    } else {
        const std::string ownRoms = configValue(config.output, "rompath");
        where_ = "MAME's rompath (" + (ownRoms.empty() ? std::string("none") : ownRoms) + ")";
    }

    // The ROM set, as MAME judges it.
    std::vector<std::string> verifyArgs = {mame_, "-verifyroms", MACHINE};
    if (options_.roms) {
        verifyArgs.push_back("-rompath");
        verifyArgs.push_back(options_.roms);
    }
    const Probe verify = runProbe(verifyArgs);
    if (server::stopRequested()) return stopped("about the ROM set");
    if (verify.timedOut) {
        error = probeSaid(verifyArgs, verify);
        return false;
    }
    std::string notes;
    error = judgeRoms(verify.output, where_, notes);
    if (!error.empty()) return false;
    if (!notes.empty()) say(notes);
    return true;
}

// On false, `error` is set, but a MAME that was already started may still be running: the caller
// has to call finish(), or leave it to the destructor.
bool MameGame::start(std::string& error) {
    if (!probe(error)) return false;
    if (!launch(error)) return false;

    // The machine starts once the plugin is in; its first frame follows.
    if (!readFrame(FIRST_FRAME_SECONDS * 1000)) {
        // The order matters: takeBuffered() sets lost_ together with pluginError_, so the plugin's
        // own message has to be tested before the general one that MAME ended.
        if (server::stopRequested())
            error = "stopped while MAME was starting";
        else if (!pluginError_.empty())
            error = "the plugin cannot run in this MAME: " + pluginError_;
        else if (lost_)
            error = "MAME ended before it ran the game; it said:\n" + mameOutput();
        else
            error = "MAME ran no frame of the game within " + std::to_string(FIRST_FRAME_SECONDS) +
                    " s: is the set the arcade game's (see above)" +
                    (options_.video ? ", or is MAME's window showing a message that waits for a key?" : "?") +
                    " MAME said:\n" + mameOutput();
        return false;
    }
    // The first frame waits in list_ for the first produce(), which hands it on without asking
    // MAME for another.
    inHand_ = true;
    return true;
}

// The listener, control_, the log's path and pid_ go into members as soon as they exist, so
// finish() clears them up after a failure halfway. pair[1] and log are local and have to be closed
// here.
bool MameGame::launch(std::string& error) {
    secret_ = hexSecret();
    if (secret_.empty()) {
        error = "cannot read /dev/urandom for the plugin's secret";
        return false;
    }
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    closeOnExec(listener_);
    // The port is left at 0, so the system picks a free one; getsockname then reads back which,
    // for the link given to the plugin.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof local;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        listen(listener_, static_cast<int>(MAX_PENDING)) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        error = std::string("cannot listen on loopback for MAME: ") + std::strerror(errno);
        return false;
    }
    const std::string link = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));

    // MAME's standard input: the answers to its frames.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        error = std::string("cannot make the channel to MAME: ") + std::strerror(errno);
        return false;
    }
    control_ = pair[0];
    closeOnExec(pair[0]);
    closeOnExec(pair[1]);

    char logName[] = "/tmp/asteroids-arcade-mame-XXXXXX";
    // mkstemp replaces the XXXXXX in logName, so the name is stored only after it. As MAME writes
    // to a file, nobody has to read along to keep it from blocking.
    const int log = mkstemp(logName);
    if (log < 0) {
        close(pair[1]);
        error = std::string("cannot make a file for MAME's output: ") + std::strerror(errno);
        return false;
    }
    closeOnExec(log);
    logPath_ = logName;

    std::vector<std::string> args = {
        mame_, MACHINE, "-pluginspath", pluginsPath_, "-plugin", "asteroids_arcade", "-skip_gameinfo"};
    if (options_.roms) {
        args.push_back("-rompath");
        args.push_back(options_.roms);
    }
    if (options_.video) {
        args.push_back("-window");
    } else {
        for (const char* a : {"-video", "none", "-sound", "none"}) args.push_back(a);
    }
    if (options_.lockstep) args.push_back("-nothrottle");

    // Set only around the fork: MAME inherits both variables, and the server takes them out of its
    // own environment again afterwards.
    setenv("ASTEROIDS_ARCADE_LINK", link.c_str(), 1);
    setenv("ASTEROIDS_ARCADE_SECRET", secret_.c_str(), 1);
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);  // a Ctrl-C at the terminal is the server's to handle
#ifdef __linux__
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the server
#endif
        dup2(pair[1], 0);
        dup2(log, 1);
        dup2(log, 2);
        closeInherited();
        std::vector<char*> argv = argvOf(args);
        execv(argv[0], argv.data());
        // Standard error is the log file by now, so this text reaches the user through
        // mameOutput(), when admit() reports that MAME ended.
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    unsetenv("ASTEROIDS_ARCADE_LINK");
    unsetenv("ASTEROIDS_ARCADE_SECRET");
    // With the server's copy closed, MAME holds the only other end of control_, and a send fails
    // once MAME has gone.
    close(pair[1]);
    close(log);
    if (pid_ < 0) {
        error = std::string("cannot start MAME: ") + std::strerror(errno);
        return false;
    }
    return admit(error);
}

// Lets in the first connection that sends "H" and the secret. Several connections may wait at
// once, each with its own HELLO_MS, so that a silent one does not hold up the plugin. The loop
// ends with a connection, the end of MAME, a stop signal or CONNECT_SECONDS.
bool MameGame::admit(std::string& error) {
    struct Pending {
        int fd;
        Clock::time_point deadline;
        std::string name;
        uint16_t port;
        char hello[HELLO_BYTES];
        size_t bytes;
    };
    std::vector<Pending> pending;
    int told = 0;
    uint16_t ourPort = 0;
    {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        if (getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &size) == 0)
            ourPort = ntohs(local.sin_port);
    }
    const std::string hello = "H" + secret_;
    // Closes the descriptor and marks the entry with -1 but does not erase it: the entries must
    // keep their places until the round is over, because they are matched with polls by index.
    const auto refuse = [&](Pending& p, const char* why) {
        // The first 16 refusals are named, the 17th prints the general line, and later ones are
        // only counted.
        if (told < TOLD_STRANGERS)
            say("refused a connection from " + p.name + processOf(p.port, ourPort) + ": " + why +
                ", so it is not our plugin");
        else if (told == TOLD_STRANGERS)
            say("more connections that are not our plugin: refused without a word");
        told++;
        close(p.fd);
        p.fd = -1;
    };

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(CONNECT_SECONDS);
    while (connection_ < 0) {
        std::vector<pollfd> polls;
        // polls[0] is the listener and polls[i + 1] belongs to pending[i].
        polls.push_back({listener_, POLLIN, 0});
        for (const Pending& p : pending) polls.push_back({p.fd, POLLIN, 0});
        const int ready = poll(polls.data(), polls.size(), WAIT_STEP_MS);
        const Clock::time_point now = Clock::now();
        if (ready > 0 && polls[0].revents) {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd >= 0) {
                closeOnExec(fd);
                Pending p{fd, now + std::chrono::milliseconds(HELLO_MS), std::string(), 0, {}, 0};
                p.name = peerText(fd, p.port);
                if (pending.size() >= MAX_PENDING)
                    refuse(p, "too many connections at once");
                else
                    pending.push_back(p);
            }
        }
        for (size_t i = 0; i < pending.size() && connection_ < 0; i++) {
            Pending& p = pending[i];
            // A connection accepted in this round has no entry in polls yet, so the index is
            // tested first; it is read in the next round.
            if (i + 1 < polls.size() && polls[i + 1].fd == p.fd && polls[i + 1].revents) {
                // Asks for no more than the rest of the greeting, so bytes of a frame sent right
                // behind it stay in the socket for receive().
                const ssize_t n = read(p.fd, p.hello + p.bytes, HELLO_BYTES - p.bytes);
                if (n <= 0 && !(n < 0 && errno == EINTR)) {
                    refuse(p, "it closed before giving the secret");
                    continue;
                }
                if (n > 0) p.bytes += static_cast<size_t>(n);
                // Compares what has come so far, so a greeting may arrive in pieces, while a wrong
                // one is refused at its first wrong byte and not only after 33.
                if (std::memcmp(p.hello, hello.data(), p.bytes) != 0) {
                    refuse(p, p.hello[0] == 'H' ? "it gave a wrong secret" : "it sent something else first");
                    continue;
                }
                if (p.bytes == HELLO_BYTES) {
                    connection_ = p.fd;
                    // Keeps the entry from being refused and closed below: the descriptor now
                    // belongs to connection_.
                    p.fd = -1;
                }
            } else if (now > p.deadline) {
                refuse(p, "it gave no secret in time");
            }
        }
        size_t kept = 0;
        for (const Pending& p : pending)
            if (p.fd >= 0) pending[kept++] = p;
        pending.resize(kept);
        if (connection_ >= 0) break;

        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child has been reaped, so its number may be given to another process; -1 keeps
            // finish() from signalling it.
            pid_ = -1;
            const std::string said = mameOutput();
            error = "MAME ended before the plugin connected" +
                    (said.empty() ? std::string(" and printed nothing") : "; it said:\n" + said);
            return false;
        }
        if (server::stopRequested()) {
            error = "stopped while MAME was starting";
            return false;
        }
        if (now > deadline) {
            error = "the plugin did not connect within " + std::to_string(CONNECT_SECONDS) + " s; MAME said:\n" +
                    mameOutput();
            return false;
        }
    }
    // The plugin is in: nobody else is let in any more.
    for (Pending& p : pending) refuse(p, "it had given no secret when our plugin came");
    close(listener_);
    listener_ = -1;
    const int yes = 1;
    setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return true;
}

// Makes at most one successful read and returns whether bytes came. False can mean that the time
// was up, a stop signal or a closed connection; only an end of file or a read error sets lost_.
bool MameGame::receive(int waitMs) {
    for (;;) {
        pollfd p{connection_, POLLIN, 0};
        const int r = poll(&p, 1, waitMs);
        if (r < 0 && errno == EINTR && !server::stopRequested()) continue;
        if (r <= 0) return false;
        const ssize_t n = read(connection_, in_ + inBytes_, sizeof in_ - inBytes_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            lost_ = true;  // MAME is gone
            return false;
        }
        inBytes_ += static_cast<size_t>(n);
        return true;
    }
}

// Looks at the first byte, which must be the start of a message: 'F' for a frame, 'E' for an error
// text up to a newline. An incomplete message stays in the buffer and gives false. Another byte
// means that the two sides no longer agree, and the connection counts as lost.
bool MameGame::takeBuffered() {
    if (inBytes_ == 0) return false;
    if (in_[0] == 'E') {  // the plugin cannot work in this MAME
        const void* end = std::memchr(in_, '\n', inBytes_);
        // Without a newline the text is awaited in full, unless the buffer is full: then what is
        // there is taken as the message.
        if (!end && inBytes_ < sizeof in_) return false;
        pluginError_.assign(reinterpret_cast<const char*>(in_) + 1,
                            end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - in_ - 1) : inBytes_ - 1);
        lost_ = true;
        return false;
    }
    if (in_[0] != 'F') {
        pluginError_ = "it sent what the plugin never sends";
        lost_ = true;
        return false;
    }
    if (inBytes_ < FRAME_MESSAGE) return false;
    std::memcpy(list_, in_ + 1, VECTOR_RAM_BYTES);
    // Moves what came after the frame to the front, so that the next message again starts at
    // in_[0].
    std::memmove(in_, in_ + FRAME_MESSAGE, inBytes_ - FRAME_MESSAGE);
    inBytes_ -= FRAME_MESSAGE;
    return true;
}

// Waits in steps of at most WAIT_STEP_MS, so that a stop signal is noticed soon; with 30 ms left
// the step is 30. A negative timeout means no limit. False leaves it to the caller to tell a
// time-out from lost_ and a stop.
bool MameGame::readFrame(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!lost_ && !server::stopRequested()) {
        // The buffer comes before the wait: an earlier read may already have brought the whole
        // frame, and MAME sends no other until it is answered.
        if (takeBuffered()) return true;
        if (lost_) break;
        int wait = WAIT_STEP_MS;
        if (timeoutMs >= 0) {
            const int left = msLeft(deadline);
            if (left <= 0) return false;
            wait = std::min(left, WAIT_STEP_MS);
        }
        receive(wait);
    }
    return false;
}

// True means that produce() need not wait, not that there is a frame: after a loss or a stall it
// is true as well, and produce() then returns false at once.
bool MameGame::frameReady() {
    if (inHand_ || lost_ || stalled_) return true;
    receive(0);
    inHand_ = takeBuffered();
    // The silence is counted from the last answer, since MAME runs on only after it.
    if (!inHand_ && !lost_ && Clock::now() - answered_ > std::chrono::seconds(MACHINE_SILENCE_SECONDS))
        stalled_ = true;
    return inHand_ || lost_ || stalled_;
}

void MameGame::answer(uint8_t keys) {
    char message[8];
    // Always six characters: keys 0x05 with control bits 0x01 give "K0501\n". sendAll sends
    // exactly these six, without the zero byte.
    std::snprintf(message, sizeof message, "K%02x%02x\n", keys, controlBits_);
    if (!sendAll(control_, message, 6)) lost_ = true;
    answered_ = Clock::now();  // the machine runs on from here
}

// Makes the next datagram, or returns false when the run is over: MAME lost or silent, the frame
// limit reached, or the watch finished or given up. In lock-step the answer to a frame goes out at
// the start of the following call, so MAME stands still while the bot thinks.
bool MameGame::produce(uint8_t keys, uint8_t pingEcho) {
    if (lost_ || stalled_ || pid_ < 0) return false;
    if (frames_ >= options_.frames && options_.frameLimit) return false;
    if (watch_.finished() || watch_.gaveUp()) return false;
    if (!inHand_) {
        answer(keys);  // lock-step: the bot's answer to the frame before
        if (!readFrame(MACHINE_SILENCE_SECONDS * 1000)) {
            // A silence counts as a stall only if neither a lost connection nor a stop signal
            // explains it.
            if (!lost_ && !server::stopRequested()) stalled_ = true;
            return false;
        }
    }
    inHand_ = false;
    frames_++;
    // Must come before the real-time answer below, which sends these control bits along with the
    // keys.
    controlBits_ = watch_.frame(readScreen(list_));
    if (!options_.lockstep) answer(keys);  // real time: at once, with the newest keys
    std::memcpy(datagram_.vectorRam, list_, VECTOR_RAM_BYTES);
    // Only the low byte is sent: the first frame is 1, frame 255 is followed by 0, and frame 257
    // is 1 again.
    datagram_.frameNo = static_cast<uint8_t>(frames_ & 0xFFu);
    datagram_.pingEcho = pingEcho;
    return true;
}

server::GameStatus MameGame::status() const {
    server::GameStatus s;
    s.frames = frames_;
    s.frameLimit = options_.frameLimit ? options_.frames : 0;
    s.score = watch_.score();
    s.ships = watch_.ships();
    s.game = static_cast<int>(watch_.scores().games());
    return s;
}

// A failure comes first, even if the games were finished too. Frames is what remains when neither
// applies.
server::RunEnd MameGame::end() const {
    if (lost_ || stalled_ || watch_.gaveUp()) return server::RunEnd::Failed;
    return watch_.finished() ? server::RunEnd::Games : server::RunEnd::Frames;
}

std::string MameGame::describe() const { return std::string(MACHINE) + " from " + where_ + " in " + mame_; }

// Keeps the last OUTPUT_TAIL bytes, where the reason for an end most likely stands. It gives an
// empty string before launch() has made the log and after finish() has deleted it.
std::string MameGame::mameOutput() const {
    std::FILE* f = logPath_.empty() ? nullptr : std::fopen(logPath_.c_str(), "rb");
    if (!f) return std::string();
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    if (text.size() > OUTPUT_TAIL) text = "..." + text.substr(text.size() - OUTPUT_TAIL);
    return text;
}

// Tests the same three conditions as end() and puts them into words. A stop signal or a normal end
// gives false and leaves `error` as it was.
bool MameGame::failed(std::string& error) const {
    const std::string after = " after " + std::to_string(frames_) + " frames";
    if (stalled_) {
        error = "MAME sent no frame for " + std::to_string(MACHINE_SILENCE_SECONDS) + " s" + after +
                " (stopped, or hung?): ended it";
    } else if (lost_) {
        error = !pluginError_.empty() ? "the plugin stopped" + after + ": " + pluginError_
                                      : "MAME ended" + after + "; it said:\n" + mameOutput();
    } else if (watch_.gaveUp()) {
        error = "no game began in " + std::to_string(GIVE_UP_MINUTES) + " minutes of game time" + after + " (" +
                std::to_string(watch_.coins()) + " coin, " + std::to_string(watch_.starts()) +
                " presses of the 1 player start): is it the arcade game, set to take coin 1?";
    } else {
        return false;
    }
    return true;
}

void MameGame::finish() {
    if (pid_ > 0) {
        // Three ways to end MAME: killed at once if it cannot be asked or would not listen, asked
        // with "Q" if the link works, and only waited for if the connection broke, since it is
        // probably ending already.
        if (connection_ < 0 || stalled_ || !pluginError_.empty()) {
            kill(pid_, SIGKILL);  // nothing to ask it by, or nobody listens
        } else if (!lost_) {
            sendAll(control_, "Q\n", 2);
        }
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(EXIT_SECONDS);
        int status = 0;
        // 0 means that the child still runs. After EXIT_SECONDS it is killed, and the blocking
        // wait then reaps it, so that no zombie is left.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            usleep(10000);
        }
        pid_ = -1;
    }
    // Closed only after MAME has ended, so that it can still read the "Q" from control_.
    for (int* fd : {&connection_, &listener_, &control_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (!logPath_.empty()) {
        unlink(logPath_.c_str());
        logPath_.clear();
    }
}

}  // namespace arcade
