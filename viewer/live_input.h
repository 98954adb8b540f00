// live_input.h: reads the display log from a file descriptor on its own thread.
//
// The thread reads as fast as the bot writes and keeps only the newest complete frame:
// the bot's output must never back up because the display is slow, since a full pipe
// would stall the bot's frame loop. The drawing side takes the newest frame when it is
// ready to draw; frames it did not take are dropped. Latency events of every frame are
// kept, dropped frames included. It also tells how long no bytes have come, so that the
// display can say when the writer has ended or gone silent. No SDL here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "viewer/log_reader.h"

struct NumberedLatency {
    int frame;
    LatencyEvent event;
};

class LiveInput {
public:
    static constexpr size_t KEPT_EVENTS = 32;

    explicit LiveInput(int fd);
    ~LiveInput();  // stops and joins the thread
    LiveInput(const LiveInput&) = delete;
    LiveInput& operator=(const LiveInput&) = delete;

    // Moves the newest frame into `frame` if one came since the last call.
    bool takeNewest(LogFrame& frame);
    // The last KEPT_EVENTS latency events, oldest first.
    std::deque<NumberedLatency> recentEvents();
    // True once the input has ended and its last frame was taken.
    bool finished();
    // Seconds since bytes last came, or since the start if none came yet.
    double secondsWithoutInput();

    size_t framesRead();
    size_t malformedLines();

private:
    void run();

    int fd_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    LogFrame newest_;
    bool fresh_ = false;
    bool ended_ = false;
    std::chrono::steady_clock::time_point lastInput_ = std::chrono::steady_clock::now();
    std::deque<NumberedLatency> events_;
    size_t framesRead_ = 0;
    size_t malformed_ = 0;
    std::thread thread_;
};

// How long the input may be silent before the display says so: the bot writes a block
// every frame, about 61.5 a second.
constexpr double SILENT_SECONDS = 2.0;

// The panel's word on the input: "LIVE", "NO INPUT FOR n S" after SILENT_SECONDS, and
// "INPUT ENDED" once the stream is closed.
std::string inputStatus(bool ended, double secondsWithoutInput);
