// text_fields.h: what the log and truth readers share: a stream cut into lines, a line
// split into blank-separated fields, numbers read from fields exactly and without
// locale, and lists that stop growing at a bound.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// No file of either format that a real run writes holds more frames than this, about
// four and a half hours of play; the rest of a longer file is not read.
constexpr size_t MAX_FILE_FRAMES = size_t(1) << 20;

// Cuts a byte stream, fed in any split, into lines without their '\n'. No line of either
// format comes near MAX_LINE_LENGTH: a longer one is counted as overlong and passed
// over, and no more than that many bytes of it are ever kept.
class LineSplitter {
public:
    static constexpr size_t MAX_LINE_LENGTH = 4096;

    // Calls onLine(std::string_view) for every complete line of the stream so far.
    template <typename OnLine>
    void feed(const char* data, size_t size, OnLine&& onLine) {
        size_t begin = 0;
        while (begin < size) {
            const void* found = std::memchr(data + begin, '\n', size - begin);
            if (!found) break;
            const size_t end = static_cast<size_t>(static_cast<const char*>(found) - data);
            endLine(std::string_view(data + begin, end - begin), onLine);
            begin = end + 1;
        }
        // The unfinished tail, one byte past a line's room at most: enough to know it
        // is too long when its line break comes.
        const size_t room = MAX_LINE_LENGTH + 1 - std::min(partial_.size(), MAX_LINE_LENGTH + 1);
        partial_.append(data + begin, std::min(size - begin, room));
    }

    // Ends the stream: a last line that has no '\n'.
    template <typename OnLine>
    void finish(OnLine&& onLine) {
        if (!partial_.empty()) endLine(std::string_view(), onLine);
    }

    size_t overlongLines() const { return overlong_; }

private:
    // `rest` completes the line begun in partial_.
    template <typename OnLine>
    void endLine(std::string_view rest, OnLine& onLine) {
        if (partial_.size() + rest.size() > MAX_LINE_LENGTH) {
            overlong_++;
        } else if (partial_.empty()) {
            onLine(rest);
        } else {
            partial_.append(rest);
            onLine(std::string_view(partial_));
        }
        partial_.clear();
    }

    std::string partial_;  // a line whose break has not arrived yet
    size_t overlong_ = 0;
};

// Hands a file to `feed(data, size)` in chunks for as long as `feed` returns true; false
// when the file cannot be opened.
template <typename Feed>
bool feedFile(const std::string& path, Feed&& feed) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0 && feed(buffer, n)) {
    }
    std::fclose(in);
    return true;
}

// Appends `item` unless `list` holds `bound` items already; then counts it in `dropped`.
template <typename T>
void appendBounded(std::vector<T>& list, const T& item, size_t bound, size_t& dropped) {
    if (list.size() < bound)
        list.push_back(item);
    else
        dropped++;
}

// Fills `fields` with up to `capacity` fields; returns their count, or capacity + 1
// when the line has more.
inline size_t splitFields(std::string_view line, std::string_view* fields, size_t capacity) {
    size_t count = 0, i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        if (i == line.size()) break;
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') end++;
        if (count == capacity) return capacity + 1;
        fields[count++] = line.substr(i, end - i);
        i = end;
    }
    return count;
}

// The whole field must be the number; out-of-range values fail.
template <typename Integer>
inline bool toInt(std::string_view text, Integer& value) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end;
}

inline bool toDouble(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end;
}
