// text_fields.h: splitting a text line into blank-separated fields and reading numbers
// from them, exactly and without locale, for the log and truth readers.
#pragma once

#include <charconv>
#include <cstddef>
#include <string_view>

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
