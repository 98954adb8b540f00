// main.cpp: asteroids-viewer, the display program for the bot's log.
//
// Three ways to run it: live from standard input (the bot piped into it), playing a
// saved log with pause, stepping, speed and seek keys, or rendering one frame of a log
// into a PNG file without a window.
#include <SDL.h>
#include <SDL_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "viewer/live_input.h"
#include "viewer/log_reader.h"
#include "viewer/playback.h"
#include "viewer/render.h"
#include "viewer/truth_reader.h"

namespace {

// Parses the command line and runs one of three modes: a still picture, live input or playback of
// a saved log. The file modes load the whole log, and the truth if given, before drawing; live
// mode loads the truth, opens the window and then polls LiveInput, whose thread does the reading.
// Each mode fills a PanelInfo and passes it with a frame and the truth of the same number to
// drawScene. The window loops redraw when a dirty flag is set. Bad options exit with 2, unusable
// files with 1.
constexpr int SEEK_FRAMES = 100;
constexpr int SHIFT_STEP_FRAMES = 10;
constexpr Uint32 DRAW_INTERVAL_MS = 16;  // live mode draws at most this often

const char* const USAGE =
    "Usage: asteroids-viewer [FILE] [--truth TRUTH] [--size WxH]\n"
    "       asteroids-viewer FILE --snapshot N --out PICTURE.png [--truth TRUTH] [--size WxH]\n"
    "\n"
    "Draws what the bot believes, from its display log (asteroids-bot ADDRESS log).\n"
    "Without FILE, or with FILE '-', it reads standard input live and always draws the\n"
    "newest complete frame; when the input ends or stays silent, the panel says so:\n"
    "    asteroids-bot 127.0.0.1 log | asteroids-viewer\n"
    "With FILE it plays a saved log. Keys: space pause, left/right step one frame\n"
    "(shift: ten), up/down speed, page up/down seek 100 frames, home/end, 0-9 seek to a\n"
    "tenth of the file, q or escape quit.\n"
    "\n"
    "  --truth TRUTH   overlays the simulated server's true state (asteroids-sim --truth)\n"
    "                  in violet, frame k of the log against frame k of TRUTH. The two\n"
    "                  match only for lock-step runs without lost frames and for replays\n"
    "                  of a recording.\n"
    "  --snapshot N    renders frame N (counted from 0) without a window ...\n"
    "  --out FILE.png  ... into this PNG file\n"
    "  --size WxH      window or picture size in pixels (default 1280x768)\n"
    "  --draw-delay MS waits MS milliseconds after every drawn frame, as a slow display\n"
    "                  would (for testing that the input never backs up)\n"
    "  --help          prints this text; --version the program's build\n";

struct Options {
    std::string logPath;  // empty or "-": standard input
    std::string truthPath;
    long snapshot = -1;
    std::string out;
    int width = LAYOUT_WIDTH, height = LAYOUT_HEIGHT;
    int drawDelayMs = 0;
};

// A wrong command line: the reason, the usage, and exit code 2, as every program here.
[[noreturn]] void usageError(const std::string& what) {
    std::fprintf(stderr, "asteroids-viewer: %s\n\n%s", what.c_str(), USAGE);
    std::exit(2);
}

// A number on the command line is digits only, without sign or blanks, and at most `max`.
bool wholeNumber(const std::string& text, long max, long& value) {
    if (text.empty()) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        // Tested before the multiplication, so value cannot overflow. With max 8192 and the text
        // "8193", value is 819 when the 3 comes, and 819 > (8192 - 3) / 10 = 818 refuses it; for
        // "8192" the bound is 8190 / 10 = 819 and the number passes.
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

long numberOption(const char* option, const std::string& text, long min, long max, const char* unit) {
    long value = 0;
    if (!wholeNumber(text, max, value) || value < min)
        usageError(std::string(option) + " needs " + unit + " from " + std::to_string(min) + " to " +
                   std::to_string(max) + ", not '" + text + "'");
    return value;
}

// WxH, each a number within its bounds.
void sizeOption(const std::string& text, int& width, int& height) {
    // The split is at the first 'x', so a second one lands in the height and fails there as no
    // digit; "x768" fails because an empty width is no number.
    const size_t x = text.find('x');
    long w = 0, h = 0;
    if (x == std::string::npos || !wholeNumber(text.substr(0, x), 8192, w) ||
        !wholeNumber(text.substr(x + 1), 8192, h) || w < 64 || h < 48)
        usageError("--size needs WxH, at least 64x48 and at most 8192x8192, not '" + text + "'");
    width = static_cast<int>(w);
    height = static_cast<int>(h);
}

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // An option that lacks its value matches none of the branches that need one and falls
        // through to the '-' test, which reports it as incomplete.
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (a == "--version") {
            std::printf("asteroids-viewer %s\n", ASTRO_VERSION);
            std::exit(0);
        } else if (a == "--truth" && hasValue) {
            o.truthPath = argv[++i];
        } else if (a == "--snapshot" && hasValue) {
            // No log holds more frames than the reader keeps.
            o.snapshot = numberOption("--snapshot", argv[++i], 0, long(MAX_FILE_FRAMES) - 1, "a frame number");
        } else if (a == "--draw-delay" && hasValue) {
            o.drawDelayMs = static_cast<int>(numberOption("--draw-delay", argv[++i], 0, 60000, "milliseconds"));
        } else if (a == "--out" && hasValue) {
            o.out = argv[++i];
        } else if (a == "--size" && hasValue) {
            sizeOption(argv[++i], o.width, o.height);
        } else if (a.size() > 1 && a[0] == '-') {
            // The length test above lets a lone "-" through as the log path, which stands for
            // standard input.
            usageError("unknown or incomplete option " + a);
        } else if (o.logPath.empty()) {
            o.logPath = a;
        } else {
            usageError("more than one log file");
        }
    }
    // Compares two yes-or-no answers: both given or both left out passes, one alone is refused. An
    // empty --out counts as left out.
    if ((o.snapshot >= 0) != !o.out.empty()) usageError("--snapshot and --out go together");
    if (o.snapshot >= 0 && (o.logPath.empty() || o.logPath == "-")) usageError("--snapshot needs a log file");
    return o;
}

void sayCut(const std::string& path, bool cut) {
    if (cut)
        std::fprintf(stderr, "asteroids-viewer: %s: only the first %zu frames are read\n", path.c_str(),
                     MAX_FILE_FRAMES);
}

// The first bytes of a file, enough to tell what it is.
std::string fileHead(const std::string& path) {
    char buffer[4096];
    std::FILE* in = std::fopen(path.c_str(), "rb");
    const size_t n = in ? std::fread(buffer, 1, sizeof buffer, in) : 0;
    if (in) std::fclose(in);
    return std::string(buffer, n);
}

// A file that gave no frame: one line that says what it looks like instead, and exit 1.
[[noreturn]] void refuseFile(const std::string& path, bool truthWanted) {
    const char* why = "";
    // A folder opens for reading like a file and reads as no bytes at all.
    struct stat info{};
    const FileLooks looks =
        stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? FileLooks::Folder : looksLike(fileHead(path));
    switch (looks) {
        case FileLooks::Folder: why = "it is a folder"; break;
        case FileLooks::Empty: why = "it is empty"; break;
        case FileLooks::Recording:
            why =
                "it is a recording of the simulator (asteroids-replay FILE log > game.log writes the bot's log of "
                "one)";
            break;
        case FileLooks::Gzip:
            why = "it is gzip-compressed, as recordings are (asteroids-replay FILE log > game.log)";
            break;
        // The same contents need different words depending on which kind was asked for: true state
        // given as --truth has the right start but no frame, given as the log it belongs to the
        // other option.
        case FileLooks::Truth:
            why = truthWanted ? "it starts like one but holds no frame"
                              : "it is the simulator's true state, which goes with --truth";
            break;
        case FileLooks::DisplayLog:
            why = truthWanted ? "it is the bot's display log" : "it starts like one but holds no complete frame";
            break;
        case FileLooks::Binary: why = "it is binary data"; break;
        case FileLooks::Text: why = "it is text of another kind"; break;
    }
    std::fprintf(stderr, "asteroids-viewer: %s is not %s: %s\n", path.c_str(),
                 truthWanted ? "the simulator's true state" : "a display log", why);
    std::exit(1);
}

std::vector<LogFrame> loadLog(const std::string& path) {
    LogFile file;
    if (!readLogFile(path, file)) {
        std::fprintf(stderr, "asteroids-viewer: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(1);
    }
    if (file.frames.empty()) refuseFile(path, false);
    std::fprintf(stderr, "asteroids-viewer: %s: %zu frames, %zu malformed lines skipped\n", path.c_str(),
                 file.frames.size(), file.malformed);
    sayCut(path, file.cut);
    // file.frames is a member, not a local variable, so a plain return would copy every frame; the
    // move hands the vector over.
    return std::move(file.frames);
}

std::vector<TruthFrame> loadTruth(const std::string& path) {
    TruthFile file;
    // Without --truth the vector stays empty, and truthAt then gives nullptr for every index, so
    // callers need no separate case.
    if (path.empty()) return {};
    if (!readTruthFile(path, file)) {
        std::fprintf(stderr, "asteroids-viewer: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(1);
    }
    if (file.frames.empty()) refuseFile(path, true);
    std::fprintf(stderr, "asteroids-viewer: %s: %zu truth frames, %zu malformed lines skipped\n", path.c_str(),
                 file.frames.size(), file.malformed);
    sayCut(path, file.cut);
    return std::move(file.frames);
}

const TruthFrame* truthAt(const std::vector<TruthFrame>& truth, size_t index) {
    // A truth file shorter than the log is no error: past its end drawScene gets nullptr. The
    // pointer goes into the vector, which must outlive its use and not grow meanwhile.
    return index < truth.size() ? &truth[index] : nullptr;
}

std::string eventText(int frame, const LatencyEvent& e) {
    char buffer[64];
    // Three ints at their widest, 11 characters each, and the 12 of fixed text make 45, so the
    // buffer does not cut the line.
    std::snprintf(buffer, sizeof buffer, "F%d LAT %d LOST %d", frame, e.latency, e.lost);
    return buffer;
}

std::string positionText(size_t index, size_t count) {
    char buffer[64];
    // The second number is the last valid index, not the count: 100 frames start at "FRAME 0 /
    // 99". With count 0 the subtraction would wrap around, hence the case of its own.
    std::snprintf(buffer, sizeof buffer, "FRAME %zu / %zu", index, count == 0 ? 0 : count - 1);
    return buffer;
}

// Latency events of a file with the frame they belong to, for the panel.
struct FileEvents {
    std::vector<NumberedLatency> all;

    explicit FileEvents(const std::vector<LogFrame>& frames) {
        for (const LogFrame& f : frames)
            for (const LatencyEvent& e : f.latency) all.push_back({f.number, e});
    }

    std::vector<std::string> upTo(int frame) const {
        std::vector<std::string> texts;
        for (const NumberedLatency& n : all) {
            // Stopping here relies on all being in ascending frame order, which holds because
            // readLogFile keeps the frames in stream order and the constructor walks them from
            // first to last.
            if (n.frame > frame) break;
            texts.push_back(eventText(n.frame, n.event));
        }
        return texts;
    }
};

int runSnapshot(const Options& o) {
    const std::vector<LogFrame> frames = loadLog(o.logPath);
    const std::vector<TruthFrame> truth = loadTruth(o.truthPath);
    // parseOptions has refused a negative number, so the cast keeps the value; the test has to
    // come before frames[index] is used below.
    if (static_cast<size_t>(o.snapshot) >= frames.size()) {
        std::fprintf(stderr, "asteroids-viewer: frame %ld is not in the log (%zu frames)\n", o.snapshot,
                     frames.size());
        return 1;
    }
    const size_t index = static_cast<size_t>(o.snapshot);
    // The software renderer draws straight into this surface in memory, so this mode opens no
    // window and works where there is no display.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, o.width, o.height, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "asteroids-viewer: no offscreen renderer: %s\n", SDL_GetError());
        return 1;
    }
    PanelInfo panel;
    panel.status = {positionText(index, frames.size())};
    panel.events = FileEvents(frames).upTo(static_cast<int>(index));
    // Frame 50 of 101 gives 50 / 100 = 0.5; a log with a single frame would divide 0 by 0 and
    // takes 0.0 instead.
    panel.progress = frames.size() > 1 ? double(index) / double(frames.size() - 1) : 0.0;
    drawScene(renderer, o.width, o.height, &frames[index], truthAt(truth, index), panel);
    // SDL may queue drawing commands; presenting carries them out, so it must come before the
    // surface is saved.
    SDL_RenderPresent(renderer);
    const int saved = IMG_SavePNG(surface, o.out.c_str());
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    if (saved != 0) {
        std::fprintf(stderr, "asteroids-viewer: cannot write %s: %s\n", o.out.c_str(), IMG_GetError());
        return 1;
    }
    return 0;
}

// Finding no window system, SDL falls back to a driver whose windows nobody sees; that
// is wanted only when asked for by name (as the tests do).
bool invisibleDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
    // SDL_VIDEODRIVER may hold a comma-separated list, so the driver's name is searched for inside
    // it. If the variable is unset and SDL chose "offscreen", the answer is true; with "dummy" set
    // and in use it is false.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || !std::strstr(asked, driver);
}

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;

    // Each step that fails prints its reason and returns false with the earlier pieces left in the
    // members; the destructor releases whatever exists, so callers just return.
    bool open(const Options& o, const char* title) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "asteroids-viewer: no video: %s\n", SDL_GetError());
            return false;
        }
        if (invisibleDriver()) {
            const char* x = std::getenv("DISPLAY");
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            std::fprintf(stderr,
                         "asteroids-viewer: no display to open a window on (DISPLAY %s, WAYLAND_DISPLAY %s); "
                         "--snapshot N --out PICTURE.png draws a frame without one\n",
                         x ? x : "unset", wayland ? wayland : "unset");
            return false;
        }
        window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window) {
            std::fprintf(stderr, "asteroids-viewer: no window: %s\n", SDL_GetError());
            return false;
        }
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) {
            std::fprintf(stderr, "asteroids-viewer: no renderer: %s\n", SDL_GetError());
            return false;
        }
        return true;
    }

    void draw(const LogFrame* frame, const TruthFrame* truth, const PanelInfo& panel) {
        int w = 0, h = 0;
        // Asked anew for each drawing: the window can be resized, and on a high-DPI display the
        // output can have more pixels than the window size says.
        SDL_GetRendererOutputSize(renderer, &w, &h);
        drawScene(renderer, w, h, frame, truth, panel);
        SDL_RenderPresent(renderer);
    }

    ~Window() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

bool quitKey(const SDL_Event& e) {
    return e.type == SDL_KEYDOWN && (e.key.keysym.sym == SDLK_q || e.key.keysym.sym == SDLK_ESCAPE);
}

void reportLive(const char* how, LiveInput& input, size_t shown, const LogFrame* last) {
    std::fprintf(stderr,
                 "asteroids-viewer: %s: %zu frames read, %zu shown (last: frame %d), %zu malformed lines skipped\n",
                 how, input.framesRead(), shown, last ? last->number : -1, input.malformedLines());
}

// Draws the newest frame as often as the display allows. When the input ends the last
// frame stays on screen, marked so, until the window is closed.
int runLive(const Options& o) {
    const std::vector<TruthFrame> truth = loadTruth(o.truthPath);
    Window w;
    if (!w.open(o, "asteroids-viewer: live")) return 1;
    // Created after the window, so that a failed open reads nothing from standard input, and
    // destroyed before it, so that the reader thread is joined before SDL shuts down.
    LiveInput input(STDIN_FILENO);
    LogFrame frame;
    bool haveFrame = false;
    size_t shown = 0;  // frames drawn; the others were dropped for newer ones
    std::string status;
    bool reported = false;
    bool quit = false;
    bool dirty = true;
    while (!quit) {
        const Uint32 start = SDL_GetTicks();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT || quitKey(e)) quit = true;
            if (e.type == SDL_WINDOWEVENT) dirty = true;
        }
        // Ended means the last frame was taken already, so it is on screen by now.
        const bool ended = input.finished();
        if (input.takeNewest(frame)) {
            haveFrame = true;
            dirty = true;
            shown++;
        }
        const std::string word = inputStatus(ended, input.secondsWithoutInput());
        // While input is silent the text changes once a second ("NO INPUT FOR 2 S", then 3 S), so
        // this comparison also keeps the counter on screen moving without new frames.
        if (word != status) {
            status = word;
            dirty = true;
        }
        if (dirty) {
            PanelInfo panel;
            panel.status = {"FRAME " + std::to_string(haveFrame ? frame.number : 0),
                            "READ " + std::to_string(input.framesRead()) + " SHOWN " + std::to_string(shown)};
            if (status == "LIVE")
                panel.status.insert(panel.status.begin(), status);
            else
                panel.alert = status;
            for (const NumberedLatency& n : input.recentEvents())
                panel.events.push_back(eventText(n.frame, n.event));
            panel.help = {"Q QUIT"};
            // The truth is looked up by the frame's own number, not by shown: dropped frames make
            // the two drift apart, and shown would pair the wrong states.
            w.draw(haveFrame ? &frame : nullptr, haveFrame ? truthAt(truth, size_t(frame.number)) : nullptr, panel);
            dirty = false;
            if (o.drawDelayMs > 0) SDL_Delay(static_cast<Uint32>(o.drawDelayMs));
        }
        // reported limits the summary to one line per run; the call after the loop covers a window
        // closed before the end was seen.
        if (ended && !reported) {
            reportLive("input ended", input, shown, haveFrame ? &frame : nullptr);
            reported = true;
        }
        // Unsigned subtraction stays right when the tick counter wraps. A pass that took 5 ms
        // sleeps for the other 11 of the 16.
        const Uint32 spent = SDL_GetTicks() - start;
        if (spent < DRAW_INTERVAL_MS) SDL_Delay(DRAW_INTERVAL_MS - spent);
    }
    if (!reported) reportLive("closed", input, shown, haveFrame ? &frame : nullptr);
    return 0;
}

void handleFileKey(Playback& p, const SDL_Keysym& key) {
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    switch (key.sym) {
        case SDLK_SPACE: p.togglePause(); break;
        case SDLK_RIGHT: p.step(shift ? SHIFT_STEP_FRAMES : 1); break;
        case SDLK_LEFT: p.step(shift ? -SHIFT_STEP_FRAMES : -1); break;
        case SDLK_UP: p.faster(); break;
        case SDLK_DOWN: p.slower(); break;
        case SDLK_PAGEDOWN: p.seek(p.index + SEEK_FRAMES); break;
        case SDLK_PAGEUP: p.seek(p.index - SEEK_FRAMES); break;
        case SDLK_HOME: p.seek(0); break;
        case SDLK_END: p.seek(p.count - 1); break;
        default:
            // Multiplied before the division, so tenths are not lost: in a file of 250 frames key
            // 3 goes to 250 * 3 / 10 = 75. The digit key codes are consecutive, which makes the
            // subtraction give the digit.
            if (key.sym >= SDLK_0 && key.sym <= SDLK_9) p.seek(p.count * (key.sym - SDLK_0) / 10);
            break;
    }
}

std::string speedText(const Playback& p) {
    char buffer[64];
    if (p.paused) return "PAUSED";
    // Speeds below 1 are shown as a fraction: 0.25 gives 1 / 0.25 = 4 and reads "PLAY X1/4", while
    // 2.0 reads "PLAY X2".
    if (p.speed >= 1.0)
        std::snprintf(buffer, sizeof buffer, "PLAY X%.0f", p.speed);
    else
        std::snprintf(buffer, sizeof buffer, "PLAY X1/%.0f", 1.0 / p.speed);
    return buffer;
}

int runFile(const Options& o) {
    const std::vector<LogFrame> frames = loadLog(o.logPath);
    const std::vector<TruthFrame> truth = loadTruth(o.truthPath);
    const FileEvents events(frames);
    Window w;
    if (!w.open(o, ("asteroids-viewer: " + o.logPath).c_str())) return 1;
    Playback p;
    p.count = static_cast<long>(frames.size());
    Uint64 last = SDL_GetPerformanceCounter();
    bool quit = false;
    bool dirty = true;
    long shownIndex = -1;
    bool shownPaused = false;
    double shownSpeed = 0.0;
    while (!quit) {
        SDL_Event e;
        // While paused nothing moves: sleep until an event comes.
        const bool idle = p.paused && !dirty;
        // Taken before the events are handled, because a key may end the pause in this pass; the
        // time slept until then must still not count.
        const bool wasPaused = p.paused;
        // The wait ends after 250 ms even without an event. Either call has already fetched one
        // event into e when it returns true, hence do-while: the body handles that one before
        // polling for more.
        if (idle ? SDL_WaitEventTimeout(&e, 250) : SDL_PollEvent(&e)) {
            do {
                if (e.type == SDL_QUIT || quitKey(e))
                    quit = true;
                else if (e.type == SDL_KEYDOWN)
                    handleFileKey(p, e.key.keysym);
                else if (e.type == SDL_WINDOWEVENT)
                    dirty = true;
            } while (SDL_PollEvent(&e));
        }
        const Uint64 now = SDL_GetPerformanceCounter();
        if (wasPaused) last = now;  // time spent paused is no play time
        p.advance(double(now - last) / double(SDL_GetPerformanceFrequency()));
        last = now;
        // Keys and advance change p without touching dirty; comparing with what was last drawn
        // catches both, and a key that changes nothing causes no redraw.
        if (p.index != shownIndex || p.paused != shownPaused || p.speed != shownSpeed) dirty = true;
        if (!dirty) {
            // Playing but not yet due for a new frame: a nap of 8 ms keeps the loop from spinning.
            // When paused, the wait at the top of the next pass does that.
            if (!p.paused) SDL_Delay(DRAW_INTERVAL_MS / 2);
            continue;
        }

        PanelInfo panel;
        panel.status = {positionText(size_t(p.index), frames.size()), speedText(p)};
        panel.events = events.upTo(static_cast<int>(p.index));
        panel.progress = p.count > 1 ? double(p.index) / double(p.count - 1) : 0.0;
        panel.help = {"SPACE PAUSE  LEFT RIGHT STEP", "UP DOWN SPEED  PGUP PGDN SEEK", "HOME END 0-9 SEEK  Q QUIT"};
        const LogFrame* frame = frames.empty() ? nullptr : &frames[size_t(p.index)];
        w.draw(frame, truthAt(truth, size_t(p.index)), panel);
        shownIndex = p.index;
        shownPaused = p.paused;
        shownSpeed = p.speed;
        dirty = false;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    // The snapshot test comes first: parseOptions has made sure that it has a log file, so the
    // choice between live and file concerns the windowed modes alone.
    if (o.snapshot >= 0) return runSnapshot(o);
    if (o.logPath.empty() || o.logPath == "-") return runLive(o);
    return runFile(o);
}
