// mame_game.cpp: MAME as a child process, and the frames and keys between it and the
// UDP server.
#include "arcade/mame_game.h"

#include <arpa/inet.h>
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
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "server/server.h"

namespace arcade {

const char* const ROM_FILES[5] = {"035145-04e.ef2", "035144-04e.h2", "035143-02.j2", "035127-02.np3",
                                  "034602-01.c8"};

namespace {

using Clock = std::chrono::steady_clock;

constexpr int START_SECONDS = 30;  // MAME's start-up, until the plugin's first frame
constexpr int EXIT_SECONDS = 5;    // for MAME to end once asked
constexpr uint8_t WAIT_BIT = 0x80;
constexpr size_t FRAME_MESSAGE = 1 + VECTOR_RAM_BYTES;
constexpr size_t OUTPUT_TAIL = 2000;  // bytes of MAME's output shown when it fails

bool isFile(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isProgram(const std::string& path) { return isFile(path) && access(path.c_str(), X_OK) == 0; }

std::string romList() {
    std::string list;
    for (int i = 0; i < 5; i++) list += std::string(i == 0 ? "" : i == 4 ? " and " : ", ") + ROM_FILES[i];
    return list;
}

std::vector<char*> argvOf(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return argv;
}

// Runs a program to its end and returns what it wrote to standard output.
std::string outputOf(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return std::string();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        close(out[0]);
        std::vector<char*> argv = argvOf(args);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return text;
}

// MAME's own plugin folders (its boot.lua starts every plugin), then ours.
std::string pluginsPath(const std::string& mame, const char* ours) {
    const std::string config = outputOf({mame, "-showconfig"});
    const std::string key = "\npluginspath";
    const size_t at = ("\n" + config).find(key);
    if (at == std::string::npos) return ours;
    size_t begin = config.find_first_not_of(" \t", at + key.size() - 1);
    const size_t end = config.find('\n', begin);
    std::string own = config.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    while (!own.empty() && (own.back() == '\r' || own.back() == ' ')) own.pop_back();
    return own.empty() ? std::string(ours) : own + ";" + ours;
}

bool sendAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string missingRoms(const char* roms) {
    const std::string set = std::string(roms) + "/" + MACHINE;
    if (isFile(set + ".zip")) return std::string();
    if (!isDirectory(set))
        return std::string("no ROM set of the arcade game in ") + roms + ": MAME looks for the folder " + set +
               "/ or the file " + set + ".zip, with the files " + romList();
    std::string missing;
    for (const char* f : ROM_FILES)
        if (!isFile(set + "/" + f)) missing += std::string(missing.empty() ? "" : ", ") + f;
    if (missing.empty()) return std::string();
    return set + "/ lacks " + missing + ": MAME needs the five files " + romList();
}

std::string findMame(const char* given) {
    if (given) return isProgram(given) ? std::string(given) : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t begin = 0; begin <= dirs.size();) {
        size_t end = dirs.find(':', begin);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(begin, end - begin);
        if (!dir.empty() && isProgram(dir + "/mame")) return dir + "/mame";
        begin = end + 1;
    }
    return isProgram("/usr/games/mame") ? std::string("/usr/games/mame") : std::string();
}

MameGame::MameGame(const MameOptions& options) : options_(options), watch_(options.games) {}

MameGame::~MameGame() { finish(); }

bool MameGame::start(std::string& error) {
    error = missingRoms(options_.roms);
    if (!error.empty()) return false;
    mame_ = findMame(options_.mame);
    if (mame_.empty()) {
        error = options_.mame ? std::string("cannot run MAME at ") + options_.mame
                              : "MAME not found (neither mame on PATH nor /usr/games/mame): install it "
                                "(Debian: apt-get install mame) or give --mame PATH";
        return false;
    }

    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof local;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        error = std::string("cannot listen on loopback for MAME: ") + std::strerror(errno);
        return false;
    }
    const std::string link = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));

    char logName[] = "/tmp/asteroids-arcade-mame-XXXXXX";
    const int log = mkstemp(logName);
    if (log < 0) {
        error = std::string("cannot make a file for MAME's output: ") + std::strerror(errno);
        return false;
    }
    logPath_ = logName;

    std::vector<std::string> args = {mame_,           MACHINE,
                                     "-rompath",      options_.roms,
                                     "-pluginspath",  pluginsPath(mame_, options_.plugins),
                                     "-plugin",       "asteroids_arcade",
                                     "-skip_gameinfo"};
    if (options_.video) {
        args.push_back("-window");
    } else {
        for (const char* a : {"-video", "none", "-sound", "none"}) args.push_back(a);
    }
    if (options_.lockstep) args.push_back("-nothrottle");

    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);  // a Ctrl-C at the terminal is the server's to handle
#ifdef __linux__
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the server
#endif
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(log, 1);
        dup2(log, 2);
        setenv("ASTEROIDS_ARCADE_LINK", link.c_str(), 1);
        std::vector<char*> argv = argvOf(args);
        execv(argv[0], argv.data());
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    close(log);
    if (pid_ < 0) {
        error = std::string("cannot start MAME: ") + std::strerror(errno);
        return false;
    }

    // The plugin connects as MAME starts, and its first frame follows the machine's start.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(START_SECONDS);
    while (connection_ < 0) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) connection_ = accept(listener_, nullptr, nullptr);
        int status = 0;
        if (connection_ < 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error = "MAME ended before the plugin connected; it said:\n" + mameOutput();
            return false;
        }
        if (connection_ < 0 && server::stopRequested()) {
            error = "stopped while MAME was starting";
            return false;
        }
        if (connection_ < 0 && Clock::now() > deadline) {
            error = "the plugin did not connect within " + std::to_string(START_SECONDS) +
                    " s (is MAME's boot.lua in its plugin path?); MAME said:\n" + mameOutput();
            return false;
        }
    }
    close(listener_);
    listener_ = -1;
    const int yes = 1;
    setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    const int left =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (!readFrame(left > 0 ? left : 1)) {
        if (server::stopRequested())
            error = "stopped while MAME was starting";
        else if (lost_)
            error = "MAME ended before it ran the game; it said:\n" + mameOutput();
        else
            error = "MAME ran no frame of the game within " + std::to_string(START_SECONDS) +
                    " s (with --video, is it showing a message that waits for a key?); it said:\n" + mameOutput();
        return false;
    }
    inHand_ = true;
    return true;
}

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

bool MameGame::takeBuffered() {
    size_t waiting = 0;
    while (waiting < inBytes_ && in_[waiting] == 'W') waiting++;
    std::memmove(in_, in_ + waiting, inBytes_ - waiting);
    inBytes_ -= waiting;
    if (inBytes_ == 0) return false;
    if (in_[0] != 'F') {
        lost_ = true;  // not our plugin's talk
        return false;
    }
    if (inBytes_ < FRAME_MESSAGE) return false;
    std::memcpy(list_, in_ + 1, VECTOR_RAM_BYTES);
    std::memmove(in_, in_ + FRAME_MESSAGE, inBytes_ - FRAME_MESSAGE);
    inBytes_ -= FRAME_MESSAGE;
    return true;
}

bool MameGame::readFrame(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!lost_) {
        if (takeBuffered()) return true;
        int wait = -1;
        if (timeoutMs >= 0) {
            wait = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (wait <= 0) return false;
        }
        if (!receive(wait)) return false;
    }
    return false;
}

bool MameGame::frameReady() {
    if (inHand_ || lost_) return true;
    receive(0);
    inHand_ = takeBuffered();
    return inHand_ || lost_;
}

void MameGame::sendKeys(uint8_t keys, bool wait) {
    const uint8_t message[3] = {'K', keys, static_cast<uint8_t>(control_ | (wait ? WAIT_BIT : 0))};
    if (!sendAll(connection_, message, sizeof message)) lost_ = true;
}

bool MameGame::produce(uint8_t keys, uint8_t pingEcho) {
    if (lost_ || pid_ < 0 || frames_ >= options_.frames || watch_.finished()) return false;
    if (!inHand_) {
        if (options_.lockstep) sendKeys(keys, true);  // the answer to the frame before
        if (!readFrame(-1)) return false;
    }
    inHand_ = false;
    if (!options_.lockstep && !released_) {
        keys_ = keys;
        sendKeys(keys, false);  // from now on MAME's own clock runs the game
        released_ = true;
    }
    frames_++;
    const uint8_t control = watch_.frame(readScreen(list_));
    if (control != control_) {
        control_ = control;
        if (!options_.lockstep) sendKeys(keys_, false);
    }
    std::memcpy(datagram_.vectorRam, list_, VECTOR_RAM_BYTES);
    datagram_.frameNo = static_cast<uint8_t>(frames_ & 0xFFu);
    datagram_.pingEcho = pingEcho;
    return true;
}

void MameGame::keysArrived(uint8_t keys) {
    keys_ = keys;
    if (released_ && !lost_) sendKeys(keys, false);
}

server::GameStatus MameGame::status() const {
    server::GameStatus s;
    s.frames = frames_;
    s.frameLimit = options_.frames;
    s.score = watch_.score();
    s.ships = watch_.ships();
    s.game = static_cast<int>(watch_.scores().games());
    return s;
}

server::RunEnd MameGame::end() const {
    if (lost_) return server::RunEnd::Failed;
    return watch_.finished() ? server::RunEnd::Games : server::RunEnd::Frames;
}

std::string MameGame::describe() const { return std::string(MACHINE) + " from " + options_.roms + " in " + mame_; }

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

bool MameGame::failed(std::string& error) const {
    if (!lost_) return false;
    error = "MAME ended after " + std::to_string(frames_) + " frames; it said:\n" + mameOutput();
    return true;
}

void MameGame::finish() {
    if (pid_ > 0) {
        if (connection_ < 0) {
            kill(pid_, SIGKILL);  // nothing to ask it by
        } else if (!lost_) {
            const uint8_t quit = 'Q';
            sendAll(connection_, &quit, 1);
        }
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(EXIT_SECONDS);
        int status = 0;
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
    if (connection_ >= 0) close(connection_);
    if (listener_ >= 0) close(listener_);
    connection_ = listener_ = -1;
    if (!logPath_.empty()) {
        unlink(logPath_.c_str());
        logPath_.clear();
    }
}

}  // namespace arcade
