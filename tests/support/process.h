// process.h: starts a program for a test, reads what it writes with time limits and ends
// it by its process id. By default its standard output and standard error come through
// pipes (output(), errors()); a ChildSetup can give it a pipe on its standard input
// instead of the test's, both output streams in a file, and extra environment. POSIX
// only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Variables to set in the child; an empty value unsets one.
using Environment = std::vector<std::pair<std::string, std::string>>;

struct ChildSetup {
    enum class Input { Inherited, Pipe, Nothing };
    Input input = Input::Inherited;  // Pipe: written through input(); Nothing: /dev/null
    std::string outputFile;          // empty: output and errors on pipes; else both into this file
    Environment env;
};

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const ChildSetup& setup = ChildSetup()) {
        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        const bool pipes = setup.outputFile.empty();
        if (setup.input == ChildSetup::Input::Pipe && pipe(in) != 0) return;
        if (pipes && (pipe(out) != 0 || pipe(err) != 0)) return;
        pid_ = fork();
        if (pid_ == 0) {
            if (setup.input == ChildSetup::Input::Pipe) dup2(in[0], 0);
            if (setup.input == ChildSetup::Input::Nothing) dup2(open("/dev/null", O_RDONLY), 0);
            if (pipes) {
                dup2(out[1], 1);
                dup2(err[1], 2);
            } else {
                const int file = open(setup.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(file, 1);
                dup2(file, 2);
            }
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                if (fd >= 0) close(fd);
            for (const auto& e : setup.env) {
                if (e.second.empty())
                    unsetenv(e.first.c_str());
                else
                    setenv(e.first.c_str(), e.second.c_str(), 1);
            }
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        for (int fd : {in[0], out[1], err[1]})
            if (fd >= 0) close(fd);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
        for (int fd : {stdout_, stderr_})
            if (fd >= 0) fcntl(fd, F_SETFL, O_NONBLOCK);
    }

    ~ChildProcess() {
        closeInput();
        stop();
        if (stdout_ >= 0) close(stdout_);
        if (stderr_ >= 0) close(stderr_);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The writing end of the child's standard input (ChildSetup::Input::Pipe), or -1.
    int input() const { return stdin_; }
    void closeInput() {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
    }

    // Waits up to `timeoutMs` for the process to end; returns its exit code, or -1 if it
    // is still running (or ended by a signal).
    int waitExit(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!exited_) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) return -1;
            drain();
            usleep(2000);
        }
        drain();
        return exitCode_;
    }

    bool running() {
        if (exited_) return false;
        return waitExit(0) == -1 && !exited_;
    }

    void stop() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            exited_ = true;
        }
    }

    void pause() { kill(pid_, SIGSTOP); }
    void resume() { kill(pid_, SIGCONT); }

    // Reads what is on the pipes so far.
    void drain() {
        readInto(stdout_, out_);
        readInto(stderr_, err_);
    }

    // Waits until standard output holds `text`, up to `timeoutMs`.
    bool waitForOutput(const std::string& text, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            drain();
            if (out_.find(text) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{stdout_, POLLIN, 0};
            poll(&p, 1, 5);
        }
    }

    const std::string& output() {
        drain();
        return out_;
    }
    const std::string& errors() {
        drain();
        return err_;
    }

private:
    static void readInto(int fd, std::string& to) {
        if (fd < 0) return;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) return;
            to.append(buffer, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
    std::string out_, err_;
};

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file's text once it holds `text`, or as it is after `timeoutMs`.
inline std::string waitForText(const std::string& path, const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string now = readWholeFile(path);
    while (now.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = readWholeFile(path);
    }
    return now;
}
