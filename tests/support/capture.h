// capture.h: a FILE* whose text a test can read back, for the display log.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class CapturedFile {
public:
    CapturedFile() : file_(std::tmpfile()) {}
    ~CapturedFile() {
        if (file_) std::fclose(file_);
    }
    // A copy would close the same FILE* twice.
    CapturedFile(const CapturedFile&) = delete;
    CapturedFile& operator=(const CapturedFile&) = delete;

    std::FILE* get() const { return file_; }

    // Everything written since the last take(), which is then forgotten.
    std::string take() {
        std::fflush(file_);
        const long end = std::ftell(file_);
        // Only the bytes after the last take are read: with start_ 10 and end 25, the string gets
        // 15.
        std::string text(static_cast<size_t>(end - start_), '\0');
        std::fseek(file_, start_, SEEK_SET);
        const size_t n = std::fread(&text[0], 1, text.size(), file_);
        text.resize(n);
        // C streams need a reposition between reading and writing; this one also puts the next
        // write after the old text.
        std::fseek(file_, end, SEEK_SET);
        start_ = end;
        return text;
    }

    std::vector<std::string> takeLines() {
        std::vector<std::string> lines;
        const std::string text = take();
        size_t begin = 0;
        while (begin < text.size()) {
            // The last line needs no newline, and a final newline adds no empty line: "a\n\nb\n"
            // gives "a", "" and "b".
            size_t end = text.find('\n', begin);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(begin, end - begin));
            begin = end + 1;
        }
        return lines;
    }

private:
    std::FILE* file_;
    long start_ = 0;
};
