// recordings.h: the committed recordings, loaded once per test binary.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay/replay.h"

inline const std::vector<Recording>& committedRecordings() {
    static std::vector<Recording> games;
    static bool loaded = false;
    if (!loaded) {
        std::string error;
        loaded = loadRecordingDir(ASTRO_RECORDINGS_DIR, games, error);
        if (!loaded) ADD_FAILURE() << error;
    }
    return games;
}
