// live_input.cpp: the reader thread behind live mode.
#include "viewer/live_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// Drains a descriptor on a background thread and hands the drawing side just the newest complete
// frame, together with a short history of latency events. The thread parses into its own LogReader
// without the lock, then publishes frame, events, counters and input time under mutex_, which the
// public getters take as well. ended_ is set last, after the loop, whatever ended it.
constexpr int POLL_TIMEOUT_MS = 100;  // how often a blocked read looks at the stop flag
constexpr size_t READ_SIZE = 1 << 16;

}  // namespace

// thread_ is the last member in the header, so mutex_, the flags and the start time exist before
// run() touches them; it must stay last.
LiveInput::LiveInput(int fd) : fd_(fd), thread_([this] { run(); }) {}

LiveInput::~LiveInput() {
    stop_ = true;
    thread_.join();
}

void LiveInput::run() {
    LogReader reader;
    LogFrame frame;
    std::vector<char> buffer(READ_SIZE);
    bool atEnd = false;
    while (!stop_ && !atEnd) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, POLL_TIMEOUT_MS);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = read(fd_, buffer.data(), buffer.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A return of 0 is the end of the stream, and errors other than the two above count as the
        // end too. finish() must run before frames are taken below, so that a closing ">eof"
        // without a line break still yields its frame.
        if (n <= 0) {
            reader.finish();
            atEnd = true;
        } else {
            reader.feed(buffer.data(), static_cast<size_t>(n));
        }
        // Frames older than the newest are of no use to the display, but their latency
        // events are: collect those before letting the frames go.
        bool got = false;
        std::lock_guard<std::mutex> lock(mutex_);
        while (reader.takeFrame(frame)) {
            for (const LatencyEvent& e : frame.latency) {
                events_.push_back({frame.number, e});
                if (events_.size() > KEPT_EVENTS) events_.pop_front();
            }
            got = true;
        }
        if (got) {
            newest_ = std::move(frame);
            frame = LogFrame();
            fresh_ = true;
        }
        framesRead_ = reader.framesCompleted();
        malformed_ = reader.malformedLines();
        if (n > 0) lastInput_ = std::chrono::steady_clock::now();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
}

bool LiveInput::takeNewest(LogFrame& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!fresh_) return false;
    frame = std::move(newest_);
    newest_ = LogFrame();
    fresh_ = false;
    return true;
}

std::deque<NumberedLatency> LiveInput::recentEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

bool LiveInput::finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_ && !fresh_;
}

double LiveInput::secondsWithoutInput() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - lastInput_).count();
}

size_t LiveInput::framesRead() {
    std::lock_guard<std::mutex> lock(mutex_);
    return framesRead_;
}

size_t LiveInput::malformedLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return malformed_;
}

std::string inputStatus(bool ended, double secondsWithoutInput) {
    if (ended) return "INPUT ENDED";
    if (secondsWithoutInput < SILENT_SECONDS) return "LIVE";
    // The seconds are cut, not rounded, so 2.9 reads as 2; the cap of 1e9 keeps the conversion to
    // long long within range.
    return "NO INPUT FOR " + std::to_string(static_cast<long long>(std::min(secondsWithoutInput, 1e9))) + " S";
}
