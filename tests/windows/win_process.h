// win_process.h: starts a Windows program with standard output and standard error in
// files, waits for its end with a time limit and ends it through its process handle.
#pragma once

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The build hands over paths as CMake writes them; under wine a Unix path lives on Z:.
inline std::string windowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

class WinProcess {
public:
    WinProcess(const std::string& program, const std::vector<std::string>& args) {
        char tempDir[MAX_PATH];
        char name[MAX_PATH];
        GetTempPathA(MAX_PATH, tempDir);
        GetTempFileNameA(tempDir, "out", 0, name);
        outPath_ = name;
        GetTempFileNameA(tempDir, "err", 0, name);
        errPath_ = name;

        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const HANDLE out = CreateFileA(outPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        const HANDLE err = CreateFileA(errPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

        std::string commandLine = "\"" + windowsPath(program) + "\"";
        for (const std::string& a : args) commandLine += " \"" + a + "\"";
        std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
        mutableLine.push_back('\0');

        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION info{};
        if (CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &info)) {
            process_ = info.hProcess;
            CloseHandle(info.hThread);
        }
        CloseHandle(out);
        CloseHandle(err);
    }

    ~WinProcess() {
        stop();
        if (process_) CloseHandle(process_);
        DeleteFileA(outPath_.c_str());
        DeleteFileA(errPath_.c_str());
    }

    WinProcess(const WinProcess&) = delete;
    WinProcess& operator=(const WinProcess&) = delete;

    bool started() const { return process_ != nullptr; }

    // Waits up to `timeoutMs` for the end; returns the exit code, or -1 while it runs.
    int waitExit(int timeoutMs) {
        if (!process_) return -1;
        if (WaitForSingleObject(process_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return static_cast<int>(code);
    }

    void stop() {
        if (process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_, 99);
            WaitForSingleObject(process_, 5000);
        }
    }

    // What the program wrote so far, line breaks as it wrote them (CR LF in text mode).
    std::string output() const { return readAll(outPath_); }
    std::string errors() const { return readAll(errPath_); }

private:
    static std::string readAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    HANDLE process_ = nullptr;
    std::string outPath_, errPath_;
};

// CR LF to LF, to compare with the messages as the program writes them.
inline std::string withoutCarriageReturns(std::string text) {
    std::string plain;
    for (char c : text)
        if (c != '\r') plain += c;
    return plain;
}
