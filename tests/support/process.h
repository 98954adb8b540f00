// process.h: starts a program with its output on pipes, reads it with time limits and
// ends it by its process id. POSIX only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            close(out[1]);
            close(err[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        stdout_ = out[0];
        stderr_ = err[0];
        fcntl(stdout_, F_SETFL, O_NONBLOCK);
        fcntl(stderr_, F_SETFL, O_NONBLOCK);
    }

    ~ChildProcess() {
        stop();
        if (stdout_ >= 0) close(stdout_);
        if (stderr_ >= 0) close(stderr_);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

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
    int stdout_ = -1, stderr_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
    std::string out_, err_;
};
