// summary_json.h: fields of a game server's JSON summary, read by pattern, for the tests
// that run asteroids-sim and asteroids-arcade.
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

// The first number after "key": (its whole part), or -1 when there is none.
inline long long jsonNumber(const std::string& json, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + key + "\": ([0-9.]+)"))) return -1;
    return static_cast<long long>(std::stod(m[1]));
}

inline double jsonReal(const std::string& json, const std::string& key) {
    std::smatch m;
    return std::regex_search(json, m, std::regex("\"" + key + "\": ([0-9.]+)")) ? std::stod(m[1]) : -1.0;
}

// A word in quotes ("ended": "frames"), or empty.
inline std::string jsonText(const std::string& json, const std::string& key) {
    std::smatch m;
    return std::regex_search(json, m, std::regex("\"" + key + "\": \"([a-z]*)\"")) ? m[1].str() : std::string();
}

// A list of whole numbers ("game_scores": [1, 2]).
inline std::vector<long long> jsonList(const std::string& json, const std::string& key) {
    std::smatch m;
    std::vector<long long> values;
    if (!std::regex_search(json, m, std::regex("\"" + key + "\": \\[([0-9, ]*)\\]"))) return values;
    std::stringstream items(m[1].str());
    for (std::string item; std::getline(items, item, ',');) values.push_back(std::stoll(item));
    return values;
}
