// test_viewer_program.cpp: the built viewer: PNG snapshots checked at pixels, live mode
// fed faster than it draws, and the real window under a virtual X server.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "support/process.h"
#include "viewer/log_reader.h"
#include "viewer/render.h"
#include "viewer/truth_reader.h"

namespace {

const std::string VIEWER = VIEWER_PATH;

std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "viewer_" + std::to_string(getpid()) + "_" + name;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Frame 0 puts objects where frame 1 has none, so a snapshot of the wrong frame shows.
const std::string FIXTURE_LOG =
    "asteroids-bot: title\n\n"
    ">ast 0 800 700 1 0 0.000000 0.000000\n"
    ">ship 200 300 1 0 0.000000 0.000000 0.000000\n"
    ">eof\n"
    ">ast 0 600 600 1 0 0.000000 0.000000\n"
    ">ast 1 150 250 3 15 0.000000 0.000000\n"
    ">ship 300 400 0 0 0.000000 0.000000 90.000000\n"
    ">eof\n";

// An RGB picture read back from a PNG file.
struct Picture {
    SDL_Surface* surface = nullptr;

    explicit Picture(const std::string& path) {
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (!loaded) return;
        surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
        SDL_FreeSurface(loaded);
    }
    ~Picture() {
        if (surface) SDL_FreeSurface(surface);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    bool at(int x, int y, Colour c) const {
        if (x < 0 || y < 0 || x >= surface->w || y >= surface->h) return false;
        const Uint32 p = static_cast<const Uint32*>(surface->pixels)[size_t(y) * (surface->pitch / 4) + size_t(x)];
        Uint8 r, g, b;
        SDL_GetRGB(p, surface->format, &r, &g, &b);
        return r == c.r && g == c.g && b == c.b;
    }
    // True if a pixel within `radius` of (x, y) has colour c.
    bool near(int x, int y, int radius, Colour c) const {
        for (int dy = -radius; dy <= radius; dy++)
            for (int dx = -radius; dx <= radius; dx++)
                if (at(x + dx, y + dy, c)) return true;
        return false;
    }
    int count(Colour c, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += at(x, y, c);
        return n;
    }
};

// Where a point of the play field must land: the field and panel, 1280 x 768 units,
// scaled uniformly to fit and centred; the field's top row is y 895; y grows upwards.
struct Placement {
    double scale, left, top;
    int x(double u) const { return int(std::floor(left + u * scale)); }
    int y(double v) const { return int(std::floor(top + (895.0 - v) * scale)); }
};

Placement placementFor(int w, int h) {
    const double s = std::min(w / 1280.0, h / 768.0);
    return {s, std::floor((w - 1280.0 * s) / 2.0), std::floor((h - 768.0 * s) / 2.0)};
}

int runViewer(const std::vector<std::string>& args, const std::string& name, std::string* errors = nullptr,
              const Environment& env = {{"SDL_VIDEODRIVER", "dummy"}}) {
    const std::string errPath = tempPath(name + ".err");
    ChildProcess v(VIEWER, args, {ChildSetup::Input::Nothing, errPath, env});
    const int code = v.waitExit(20000);
    if (errors) *errors = readWholeFile(errPath);
    return code;
}

struct SizeCase {
    const char* name;
    int width, height;
};

constexpr SizeCase SIZE_CASES[] = {
    {"layout size", 1280, 768},
    {"half size", 640, 384},
    {"double size", 2560, 1536},
    {"taller than wide enough", 1280, 1000},
    {"wider than high enough", 1600, 768},
};

TEST(ViewerSnapshot, ObjectsLandWhereTheyBelong) {
    const std::string log = tempPath("fixture.log");
    writeFile(log, FIXTURE_LOG);
    for (const SizeCase& c : SIZE_CASES) {
        SCOPED_TRACE(c.name);
        const std::string png = tempPath(std::string("snapshot_") + std::to_string(c.width) + ".png");
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        ASSERT_EQ(runViewer({log, "--snapshot", "1", "--out", png, "--size", size}, "snapshot"), 0);
        const Picture pic(png);
        ASSERT_NE(pic.surface, nullptr) << IMG_GetError();
        ASSERT_EQ(pic.surface->w, c.width);
        ASSERT_EQ(pic.surface->h, c.height);
        const Placement p = placementFor(c.width, c.height);

        EXPECT_TRUE(pic.at(p.x(300), p.y(400), SHIP)) << "ship at its centre";
        EXPECT_TRUE(pic.near(p.x(300), p.y(412), 1, SHIP)) << "nose up at heading 90";
        EXPECT_FALSE(pic.near(p.x(312), p.y(400), 1, SHIP)) << "nothing of the ship to its right";
        // The first corner of every outline lies straight right of the centre, at the
        // radius of the size: 32 units large, 16 medium.
        EXPECT_TRUE(pic.near(p.x(632), p.y(600), 1, ASTEROID)) << "large asteroid outline";
        EXPECT_TRUE(pic.at(p.x(600), p.y(600), BACKGROUND)) << "outlines are not filled";
        EXPECT_TRUE(pic.near(p.x(166), p.y(250), 1, ASTEROID)) << "medium asteroid outline";
        EXPECT_FALSE(pic.near(p.x(182), p.y(250), 1, ASTEROID)) << "medium drawn at medium size";
        // Frame 0's objects must not be in frame 1's picture.
        EXPECT_TRUE(pic.at(p.x(200), p.y(300), BACKGROUND)) << "frame 0's ship";
        EXPECT_TRUE(pic.at(p.x(832), p.y(700), BACKGROUND)) << "frame 0's asteroid";
        EXPECT_TRUE(pic.at(p.x(450), p.y(800), BACKGROUND)) << "empty field";
        if (p.left > 0) {
            EXPECT_TRUE(pic.at(int(p.left) - 1, c.height / 2, BACKGROUND)) << "margin";
        }
        const int panelText = pic.count(PANEL_TEXT, p.x(1024), 0, c.width, c.height);
        EXPECT_GT(panelText, 50) << "the panel has text";
    }
}

// One frame of the ace's log with each of its own lines: a saucer's shot flying left and
// one of the ship's, the ship moving up, the shot leaving now hitting rock 0, the plan
// turning to heading 180 for rock 1, and rock 1 coming down onto the ship's path in 50
// frames at (300, 600).
const std::string ACE_FIXTURE_LOG =
    "asteroids-ace: title\n\n"
    ">ast 0 700 600 1 0 0.000000 0.000000\n"
    ">ast 1 300 700 2 15 0.000000 -2.000000\n"
    ">shot 0 500 300\n"
    ">shot 1 600 450\n"
    ">ship 400 400 0 0 0.000000 2.000000 0.000000\n"
    ">dctx 300 700 -3.333333 -2.000000 30.000000 180.000000 400 400\n"
    ">shotv 0 saucer -4.000000 0.000000 40\n"
    ">shotv 1 ship 6.000000 6.000000 60\n"
    ">fire rock 0 20\n"
    ">plan rock 1 3 30 180.000000 300 640\n"
    ">threat rock 1 50 300 600 thrust\n"
    ">eof\n";

// The ace's own marks land where its lines put them, with their legend; the seed bot's
// log, which has none of those lines, shows none of them.
TEST(ViewerSnapshot, TheAcesOwnMarks) {
    const std::string log = tempPath("ace.log");
    writeFile(log, ACE_FIXTURE_LOG);
    const std::string png = tempPath("ace.png");
    ASSERT_EQ(runViewer({log, "--snapshot", "0", "--out", png}, "ace_snapshot"), 0);
    const Picture pic(png);
    ASSERT_NE(pic.surface, nullptr) << IMG_GetError();
    const Placement p = placementFor(LAYOUT_WIDTH, LAYOUT_HEIGHT);

    EXPECT_TRUE(pic.at(p.x(500), p.y(300), SAUCER_SHOT)) << "the saucer's shot in the saucer's colour";
    EXPECT_TRUE(pic.at(p.x(600), p.y(450), SHOT)) << "the ship's shot as any shot";
    EXPECT_TRUE(pic.near(p.x(490), p.y(300), 1, VELOCITY)) << "the saucer shot's velocity, to the left";
    EXPECT_FALSE(pic.near(p.x(510), p.y(300), 2, VELOCITY)) << "nothing of it to the right";
    EXPECT_TRUE(pic.near(p.x(400), p.y(418), 1, VELOCITY)) << "the ship's velocity, up";
    EXPECT_TRUE(pic.near(p.x(370), p.y(400), 1, PLAN)) << "the planned heading, 180 degrees";
    EXPECT_FALSE(pic.near(p.x(430), p.y(400), 2, PLAN)) << "not the other way";
    EXPECT_GT(pic.count(TARGET, p.x(280), p.y(720), p.x(320), p.y(680)), 10) << "rock 1 bracketed as the target";
    EXPECT_TRUE(pic.near(p.x(740), p.y(600), 1, SHOT)) << "the sight on rock 0, right of its outline";
    EXPECT_TRUE(pic.near(p.x(700), p.y(640), 1, SHOT)) << "... and above it";
    EXPECT_TRUE(pic.near(p.x(300), p.y(600), 1, THREAT)) << "the collision's mark";
    EXPECT_GT(pic.count(THREAT, p.x(296), p.y(680), p.x(305), p.y(612)), 20) << "rock 1's path down to it";
    EXPECT_EQ(pic.count(THREAT, p.x(320), p.y(800), p.x(1000), p.y(200)), 0) << "nothing of it elsewhere";
    EXPECT_GT(pic.count(THREAT, p.x(1024), 0, LAYOUT_WIDTH, LAYOUT_HEIGHT), 50) << "panel text and legend";

    const std::string seed = tempPath("seed_for_ace.log");
    writeFile(seed, FIXTURE_LOG);
    const std::string seedPng = tempPath("seed_for_ace.png");
    ASSERT_EQ(runViewer({seed, "--snapshot", "1", "--out", seedPng}, "seed_snapshot"), 0);
    const Picture seedPic(seedPng);
    ASSERT_NE(seedPic.surface, nullptr) << IMG_GetError();
    EXPECT_EQ(seedPic.count(THREAT, 0, 0, LAYOUT_WIDTH, LAYOUT_HEIGHT), 0) << "no mark nor legend of the ace's";
    EXPECT_EQ(seedPic.count(VELOCITY, p.x(280), p.y(420), p.x(320), p.y(380)), 0) << "the seed bot's zero velocity";
}

TEST(ViewerSnapshot, RefusesWhatItCannotDraw) {
    const std::string log = tempPath("fixture2.log");
    writeFile(log, FIXTURE_LOG);
    const std::string png = tempPath("never.png");
    std::remove(png.c_str());
    std::string errors;
    EXPECT_EQ(runViewer({log, "--snapshot", "2", "--out", png}, "beyond", &errors), 1);
    EXPECT_NE(errors.find("frame 2 is not in the log (2 frames)"), std::string::npos) << errors;
    EXPECT_EQ(runViewer({tempPath("missing.log"), "--snapshot", "0", "--out", png}, "missing", &errors), 1);
    EXPECT_NE(errors.find("cannot open " + tempPath("missing.log") + ": No such file or directory"),
              std::string::npos)
        << errors;
    EXPECT_EQ(runViewer({log, "--snapshot", "1048575", "--out", png}, "last_possible", &errors), 1);
    EXPECT_NE(errors.find("frame 1048575 is not in the log (2 frames)"), std::string::npos) << errors;
    EXPECT_FALSE(std::ifstream(png).good()) << "no picture written";
}

struct WrongLine {
    std::vector<std::string> args;
    const char* says;
};

// A wrong command line is refused before anything is read or drawn, with exit code 2 as
// every other program gives. A number is digits only, within its range: a value out of
// range is refused, never clamped.
TEST(ViewerProgram, RefusesAWrongCommandLineWithExitCode2) {
    const std::string log = tempPath("wrong_line.log");
    writeFile(log, FIXTURE_LOG);
    const std::string png = tempPath("wrong_line.png");
    std::remove(png.c_str());
    const WrongLine cases[] = {
        {{"--bogus"}, "unknown or incomplete option --bogus"},
        {{log, "--snapshot"}, "unknown or incomplete option --snapshot"},
        {{log, "--snapshot", "99999999999999999999", "--out", png},
         "--snapshot needs a frame number from 0 to 1048575, not '99999999999999999999'"},
        {{log, "--snapshot", "1048576", "--out", png}, "not '1048576'"},
        {{log, "--snapshot", "-1", "--out", png}, "not '-1'"},
        {{log, "--snapshot", "+1", "--out", png}, "not '+1'"},
        {{log, "--snapshot", " 1", "--out", png}, "not ' 1'"},
        {{log, "--snapshot", "1 ", "--out", png}, "not '1 '"},
        {{log, "--snapshot", "0x1", "--out", png}, "not '0x1'"},
        {{log, "--snapshot", "", "--out", png}, "not ''"},
        {{log, "--snapshot", "0"}, "--snapshot and --out go together"},
        {{log, "--out", png}, "--snapshot and --out go together"},
        {{"--snapshot", "0", "--out", png}, "--snapshot needs a log file"},
        {{"-", "--snapshot", "0", "--out", png}, "--snapshot needs a log file"},
        {{log, "--draw-delay", "60001"}, "--draw-delay needs milliseconds from 0 to 60000, not '60001'"},
        {{log, "--draw-delay", " 5"}, "not ' 5'"},
        {{log, "--size", "640x480junk"},
         "--size needs WxH, at least 64x48 and at most 8192x8192, not '640x480junk'"},
        {{log, "--size", " 640x480"}, "not ' 640x480'"},
        {{log, "--size", "640x+480"}, "not '640x+480'"},
        {{log, "--size", "63x480"}, "not '63x480'"},
        {{log, "--size", "640x8193"}, "not '640x8193'"},
        {{log, "--size", "99999999999x480"}, "not '99999999999x480'"},
        {{log, "--size", "640"}, "not '640'"},
        {{log, log}, "more than one log file"},
    };
    for (const WrongLine& c : cases) {
        std::string args;
        for (const std::string& a : c.args) args += " '" + a + "'";
        SCOPED_TRACE(args);
        std::string errors;
        EXPECT_EQ(runViewer(c.args, "wrong_line", &errors), 2);
        const std::string first = errors.substr(0, errors.find('\n'));
        EXPECT_EQ(first.rfind("asteroids-viewer: ", 0), 0u) << errors;
        EXPECT_NE(first.find(c.says), std::string::npos) << errors;
        EXPECT_NE(errors.find("Usage: asteroids-viewer"), std::string::npos) << "the usage follows:\n" << errors;
    }
    EXPECT_FALSE(std::ifstream(png).good()) << "no picture written";
}

TEST(ViewerProgram, HelpAndVersion) {
    struct Case {
        const char* option;
        const char* starts;
    };
    for (const Case& c :
         {Case{"--help", "Usage: asteroids-viewer [FILE]"}, Case{"-h", "Usage: asteroids-viewer [FILE]"},
          Case{"--version", "asteroids-viewer " ASTRO_VERSION "\n"}}) {
        std::string output;
        EXPECT_EQ(runViewer({c.option}, "help", &output), 0) << c.option;
        EXPECT_EQ(output.rfind(c.starts, 0), 0u) << c.option << ": " << output;
    }
}

struct NotALog {
    const char* name;
    std::string bytes;
    const char* says;
};

// A file that holds no frame gets one line that says what it looks like, and exit 1,
// before any window opens.
TEST(ViewerProgram, SaysWhatAFileIsWhenItIsNoDisplayLog) {
    const NotALog cases[] = {
        {"empty", "", "is not a display log: it is empty"},
        {"recording", std::string("ASIMREC1\0\0\0\x04F", 13), "it is a recording of the simulator"},
        {"gzip", std::string("\x1f\x8b\x08\0\0\0\0\0", 8), "it is gzip-compressed"},
        {"truth", "frame 1 phase playing score 0 ships 3 wave 1 rocks 0\n",
         "the simulator's true state, which goes with --truth"},
        {"log cut short", "asteroids-bot: title\n>ast 0 1 1 1 0 0 0\n", "no complete frame"},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0",
                     8),
         "it is binary data"},
        {"other text", "hello\nworld\n", "it is text of another kind"},
    };
    for (const NotALog& c : cases) {
        const std::string path = tempPath(std::string("notalog_") + c.name);
        writeFile(path, c.bytes);
        std::string errors;
        EXPECT_EQ(runViewer({path}, "notalog", &errors), 1) << c.name;
        EXPECT_NE(errors.find(c.says), std::string::npos) << c.name << ": " << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.name << ": one line\n" << errors;
    }
    const std::string log = tempPath("truth_check.log");
    writeFile(log, FIXTURE_LOG);
    std::string errors;
    EXPECT_EQ(runViewer({log, "--truth", log}, "notruth", &errors), 1);
    EXPECT_NE(errors.find("is not the simulator's true state: it is the bot's display log"), std::string::npos)
        << errors;
    // A folder opens like a file and reads as nothing: it is named for what it is.
    const std::string folder = tempPath("a_folder");
    mkdir(folder.c_str(), 0755);
    struct FolderCase {
        std::vector<std::string> args;
        std::string says;
    };
    for (const FolderCase& c :
         {FolderCase{{folder}, folder + " is not a display log: it is a folder\n"},
          FolderCase{{folder, "--snapshot", "0", "--out", tempPath("folder.png")},
                     folder + " is not a display log: it is a folder\n"},
          FolderCase{{log, "--truth", folder}, folder + " is not the simulator's true state: it is a folder\n"}}) {
        EXPECT_EQ(runViewer(c.args, "folder", &errors), 1) << c.says;
        const std::string line = "asteroids-viewer: " + c.says;  // the last line, after what was read
        EXPECT_TRUE(errors.size() >= line.size() &&
                    errors.compare(errors.size() - line.size(), line.size(), line) == 0)
            << errors;
    }
    rmdir(folder.c_str());
}

// Without a window system SDL would run on its offscreen driver, showing nobody
// anything: the viewer says so, and only a snapshot goes on.
TEST(ViewerProgram, SaysWhenThereIsNoDisplay) {
    const std::string log = tempPath("nodisplay.log");
    writeFile(log, FIXTURE_LOG);
    const Environment none = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
    for (const std::vector<std::string>& args : {std::vector<std::string>{log}, std::vector<std::string>{}}) {
        std::string errors;
        EXPECT_EQ(runViewer(args, "nodisplay", &errors, none), 1) << errors;
        EXPECT_NE(errors.find("no display to open a window on (DISPLAY unset, WAYLAND_DISPLAY unset)"),
                  std::string::npos)
            << errors;
    }
    EXPECT_EQ(runViewer({log, "--snapshot", "0", "--out", tempPath("nodisplay.png")}, "nodisplay_snapshot", nullptr,
                        none),
              0);
}

// --- Drawing whatever a log says ---------------------------------------------------

// The picture of the first frame of `log` (and of `truth`), drawn in this process by a
// window's renderer, which queues its drawing as the live viewer's does (SDL's dummy
// video driver, set by the test's environment).
struct Drawn {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, LAYOUT_WIDTH, LAYOUT_HEIGHT, 32, SDL_PIXELFORMAT_RGB888);

    Drawn(const std::string& log, const std::string& truth) {
        LogReader reader;
        reader.feed(log.data(), log.size());
        reader.finish();
        LogFrame frame;
        const bool haveFrame = reader.takeFrame(frame);
        TruthReader truthReader;
        truthReader.feed(truth.data(), truth.size());
        const std::vector<TruthFrame> truthFrames = truthReader.finish();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_Window* window = SDL_CreateWindow("drawn", 0, 0, LAYOUT_WIDTH, LAYOUT_HEIGHT, SDL_WINDOW_HIDDEN);
        SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
        if (renderer) {
            drawScene(renderer, LAYOUT_WIDTH, LAYOUT_HEIGHT, haveFrame ? &frame : nullptr,
                      truthFrames.empty() ? nullptr : &truthFrames[0], PanelInfo());
            SDL_RenderReadPixels(renderer, nullptr, surface->format->format, surface->pixels, surface->pitch);
            SDL_DestroyRenderer(renderer);
        }
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    ~Drawn() { SDL_FreeSurface(surface); }
    Drawn(const Drawn&) = delete;
    Drawn& operator=(const Drawn&) = delete;

    int count(Colour c, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const Uint32 p =
                    static_cast<const Uint32*>(surface->pixels)[size_t(y) * (surface->pitch / 4) + size_t(x)];
                n += p == (Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b);
            }
        return n;
    }
};

std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; i++) text += line;
    return text;
}

struct OddFrame {
    const char* name;
    std::string log, truth;
};

// Largest resident size of this process so far, in megabytes.
double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Lines no bot writes, each once a fault: signed overflow, an aim line of millions of
// dashes, a frame of a million objects. Each is drawn in bounded time and memory (the
// faults took gigabytes; the text of a million lines itself takes 23 MB).
TEST(ViewerDrawing, AnyFrameIsDrawnWithBoundedWork) {
    constexpr double MAX_GROWTH_MB = 300.0;
    const OddFrame cases[] = {
        {"lowest type", ">ast 0 1 1 -2147483648 0 0 0\n>eof\n", ""},
        {"aim from far away", ">ship 0 0 1 0 0 0 0\n>dctx 0 0 99999 99999 1999 0 -2000000000 -2000000000\n>eof\n",
         ""},
        {"a million asteroids", repeated(">ast 0 500 500 1 0 1 1\n", 1000000) + ">eof\n", ""},
        {"extreme values",
         ">ast 0 2147483647 -2147483648 2147483647 -2147483648 3e38 -3e38\n>shot 0 -2147483648 2147483647\n"
         ">ship 2147483647 -2147483648 -2147483648 2147483647 0 0 3e38\n>ufo -2147483648 2147483647 -2147483648 "
         "inf nan\n"
         ">dctx 2147483647 2147483647 inf nan 1e308 -1e308 2147483647 -2147483648\n>eof\n",
         "frame 1\nship alive x 1e308 y -1e308 dir 1e300\nsaucer large x nan y inf vx 1e308 vy -1e308\n"
         "rock 1 large shape 1 x 1e308 y 1e308 vx 1e308 vy 1e308\nshot ship 1 x -1e308 y 1e308 vx 1e308 vy 0\n"
         "shrapnel 1 x 1e308 y -1e308 frames 1\n"},
    };
    for (const OddFrame& c : cases) {
        const double before = peakMegabytes();
        const Drawn d(c.log, c.truth);
        EXPECT_LT(peakMegabytes() - before, MAX_GROWTH_MB) << c.name;
        EXPECT_GT(d.count(PANEL_TEXT, FIELD_WIDTH, 0, LAYOUT_WIDTH, LAYOUT_HEIGHT), 50)
            << c.name << ": the panel is drawn";
    }
    const Drawn many(cases[2].log, "");
    EXPECT_GT(many.count(PANEL_ALERT, FIELD_WIDTH, 0, LAYOUT_WIDTH, LAYOUT_HEIGHT), 20)
        << "the panel says that lines were dropped";
}

// A line from far outside that crosses the field is cut to the field, not bent: its
// dashes lie along its own row.
TEST(ViewerDrawing, LongLinesAreCutToTheField) {
    const Drawn d(
        ">ast 0 99898001 500 1 0 0 0\n>ship -100000000 500 1 0 0 0 0\n"
        ">dctx 99898001 500 99999 0 1999 0 -100000000 500\n>eof\n",
        "");
    const Placement p = placementFor(LAYOUT_WIDTH, LAYOUT_HEIGHT);
    EXPECT_GT(d.count(AIM, 0, p.y(500) - 1, FIELD_WIDTH, p.y(500) + 2), 400) << "dashes across the whole field";
    EXPECT_EQ(
        d.count(AIM, 0, 0, FIELD_WIDTH, p.y(500) - 1) + d.count(AIM, 0, p.y(500) + 2, FIELD_WIDTH, LAYOUT_HEIGHT),
        0)
        << "nothing of it elsewhere";
}

// --- What the frame's decision aimed at ----------------------------------------------

LogFrame frameOf(const std::string& text) {
    LogReader reader;
    reader.feed(text.data(), text.size());
    LogFrame frame;
    EXPECT_TRUE(reader.takeFrame(frame)) << text;
    return frame;
}

// A ship at (524, 524) aiming at a resting rock 100 units to its right: t = 100 / sqrt(63.5).
const std::string SHIP_LINE = ">ship 524 524 1 0 0.000000 0.000000 0.000000\n";
const std::string AIM_RIGHT = ">dctx 624 524 7.968689 0.000000 12.549116 0.000000 524 524\n";

struct AimCase {
    const char* name;
    std::string block;
    TargetKind target;
    double x, y;
};

TEST(ViewerAim, OnlyThisFramesAimCounts) {
    const AimCase cases[] = {
        {"no decision line", SHIP_LINE + ">ast 0 624 524 1 0 0 0\n>eof\n", TargetKind::None, 0, 0},
        {"rock", ">ast 0 624 524 1 0 0 0\n" + SHIP_LINE + AIM_RIGHT + ">eof\n", TargetKind::Rock, 624, 524},
        {"between waves: the last aim repeated", SHIP_LINE + AIM_RIGHT + ">eof\n", TargetKind::None, 0, 0},
        {"the rock has moved on since", ">ast 0 626 524 1 0 0 0\n" + SHIP_LINE + AIM_RIGHT + ">eof\n",
         TargetKind::None, 0, 0},
        {"a rock at the old target position on another path",
         ">ast 0 624 524 1 0 0 -1\n" + SHIP_LINE + AIM_RIGHT + ">eof\n", TargetKind::None, 0, 0},
        {"the ship has moved since", ">ast 0 624 524 1 0 0 0\n>ship 525 524 1 0 0 0 0\n" + AIM_RIGHT + ">eof\n",
         TargetKind::None, 0, 0},
        // The saucer's choice leaves the target position of an older rock aim.
        {"saucer",
         ">ast 0 100 800 1 0 0 0\n" + SHIP_LINE + ">ufo 624 524 15 0 0\n" +
             ">dctx 100 800 7.968689 0.000000 12.549116 0.000000 524 524\n>eof\n",
         TargetKind::Saucer, 624, 524},
        // Ship at x 1000, rock at x 76: the aim goes right across the edge, 100 units.
        {"across the edge",
         ">ast 0 76 524 1 0 0 0\n>ship 1000 524 1 0 0 0 0\n" +
             std::string(">dctx 76 524 7.968689 0.000000 12.549116 0.000000 1000 524\n>eof\n"),
         TargetKind::Rock, 76, 524},
        {"moving rock met later",
         ">ast 0 624 524 1 0 0.000000 2.000000\n" + SHIP_LINE +
             ">dctx 624 524 7.713551 2.000000 12.964139 14.535562 524 524\n>eof\n",
         TargetKind::Rock, 624, 524},
        {"aim no number",
         ">ast 0 624 524 1 0 0 0\n" + SHIP_LINE + ">dctx 624 524 nan 0 12.549116 0 524 524\n>eof\n",
         TargetKind::None, 0, 0},
        // The ace's plan line names the target, whatever the paths say.
        {"the ace's plan names a rock",
         ">ast 0 624 524 1 0 0 -1\n>ast 1 624 524 1 0 0 0\n" + SHIP_LINE + AIM_RIGHT +
             ">plan rock 0 0 12 0.000000 624 512\n>eof\n",
         TargetKind::Rock, 624, 524},
        {"the ace's plan names the saucer",
         ">ast 0 624 524 1 0 0 0\n" + SHIP_LINE + ">ufo 100 300 14 1 1\n" + AIM_RIGHT +
             ">plan saucer 0 0 12 0.000000 112 312\n>eof\n",
         TargetKind::Saucer, 100, 300},
        {"the ace's plan names a rock the list does not show",
         ">ast 0 624 524 1 0 0 0\n" + SHIP_LINE + AIM_RIGHT + ">plan rock -1 0 12 0.000000 624 524\n>eof\n",
         TargetKind::None, 0, 0},
        {"the ace's plan without its decision line",
         ">ast 0 624 524 1 0 0 0\n" + SHIP_LINE + ">plan rock 0 0 12 0.000000 624 524\n>eof\n", TargetKind::None, 0,
         0},
    };
    for (const AimCase& c : cases) {
        const FrameAim aim = aimOf(frameOf(c.block));
        EXPECT_EQ(int(aim.target), int(c.target)) << c.name;
        if (c.target != TargetKind::None) {
            EXPECT_EQ(aim.targetX, c.x) << c.name;
            EXPECT_EQ(aim.targetY, c.y) << c.name;
        }
    }
}

// The bracket and the aim line appear only for an aim of this frame.
TEST(ViewerAim, NoBracketOverEmptySpace) {
    const Placement p = placementFor(LAYOUT_WIDTH, LAYOUT_HEIGHT);
    const Drawn aimed(">ast 0 624 524 1 0 0 0\n" + SHIP_LINE + AIM_RIGHT + ">eof\n", "");
    EXPECT_GT(aimed.count(TARGET, p.x(600), p.y(548), p.x(648), p.y(500)), 10) << "the bracket around the rock";
    EXPECT_GT(aimed.count(AIM, p.x(540), p.y(528), p.x(610), p.y(520)), 10) << "the aim line";
    const Drawn stale(SHIP_LINE + AIM_RIGHT + ">eof\n", "");
    EXPECT_EQ(stale.count(TARGET, 0, 0, FIELD_WIDTH, LAYOUT_HEIGHT), 0);
    EXPECT_EQ(stale.count(AIM, 0, 0, FIELD_WIDTH, LAYOUT_HEIGHT), 0);
}

// --- Live mode ------------------------------------------------------------------------

std::string frameBlock(int k) {
    std::string b;
    char line[128];
    if (k % 100 == 0) {
        std::snprintf(line, sizeof line, "Latenz %d. 1 Frames verloren. diff=1\n", k);
        b += line;
    }
    for (int i = 0; i < 8; i++) {
        std::snprintf(line, sizeof line, ">ast %d %d %d %d 0 1.250000 -0.500000\n", i, (k + 100 * i) % 1024,
                      200 + 60 * i, 1 + i % 4);
        b += line;
    }
    std::snprintf(line, sizeof line, ">ship 524 524 3 1 0.000000 0.000000 %f\n", double(k % 360) - 180.0);
    b += line;
    b += ">dctx 600 600 5.000000 5.000000 14.000000 -3.500000 524 524\n>eof\n";
    return b;
}

// The display is made slow on purpose: a second per drawn frame. The stream still flows
// at the writer's pace, and at the end of input the newest frame is the last one shown.
// A viewer that read only between its draws would hold the writer up at every full pipe
// (64 KiB, about 145 of these blocks): 9 MB would take over 140 draws and as many
// seconds. Read on its own thread, the stream is taken in while a handful are drawn.
TEST(ViewerLive, SlowDisplayNeverHoldsUpTheWriter) {
    constexpr int FRAMES = 20000;
    constexpr int DRAW_DELAY_MS = 1000;
    constexpr unsigned MAX_SHOWN = 50;
    constexpr double HELD_UP_SECONDS = 45.0;
    signal(SIGPIPE, SIG_IGN);
    const std::string errPath = tempPath("live.err");
    ChildProcess v(VIEWER, {"--draw-delay", std::to_string(DRAW_DELAY_MS)},
                   {ChildSetup::Input::Pipe, errPath, {{"SDL_VIDEODRIVER", "dummy"}}});
    ASSERT_GE(v.input(), 0);

    size_t bytes = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (int k = 0; k < FRAMES; k++) {
        const std::string block = frameBlock(k);
        ASSERT_EQ(write(v.input(), block.data(), block.size()), ssize_t(block.size())) << "frame " << k;
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
        ASSERT_LT(spent.count(), HELD_UP_SECONDS) << "the writer is held up at frame " << k;
        bytes += block.size();
    }
    const double totalMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    std::printf("wrote %d frames (%zu bytes) in %.0f ms\n", FRAMES, bytes, totalMs);
    // At the end of input the window stays, saying so, until it is closed.
    v.closeInput();
    const std::string errors = waitForText(errPath, "input ended: ", 20000);
    EXPECT_EQ(v.waitExit(0), -1) << "the viewer stays after the input ended";
    ASSERT_EQ(kill(v.pid(), SIGTERM), 0);
    ASSERT_EQ(v.waitExit(10000), 0) << errors;
    unsigned read = 0, shown = 0, malformed = 99;
    int last = -2;
    const char* summary = std::strstr(errors.c_str(), "input ended: ");
    ASSERT_NE(summary, nullptr) << errors;
    ASSERT_EQ(std::sscanf(summary, "input ended: %u frames read, %u shown (last: frame %d), %u malformed", &read,
                          &shown, &last, &malformed),
              4)
        << errors;
    EXPECT_EQ(read, unsigned(FRAMES));
    EXPECT_EQ(last, FRAMES - 1) << "the newest frame is drawn at the end";
    EXPECT_GE(shown, 1u);
    EXPECT_LT(shown, MAX_SHOWN) << "older frames are dropped, not queued";
    EXPECT_EQ(malformed, 0u);
}

// --- The real window ------------------------------------------------------------------

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= dirs.size()) {
        size_t end = dirs.find(':', begin);
        if (end == std::string::npos) end = dirs.size();
        if (access((dirs.substr(begin, end - begin) + "/" + program).c_str(), X_OK) == 0) return true;
        begin = end + 1;
    }
    return false;
}

// A virtual X server on a display number it picks itself.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 3);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            // -noreset: by default the server resets when its last client leaves, and a
            // client that connects meanwhile (the viewer, right after the probe) can fail.
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1400x900x24", "-nolisten", "tcp", "-noreset",
                   nullptr);
            _exit(127);
        }
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char buffer[32] = {};
        if (poll(&p, 1, 10000) == 1 && read(fds[0], buffer, sizeof buffer - 1) > 0) display_ = std::atoi(buffer);
        close(fds[0]);
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    int display() const { return display_; }

private:
    pid_t pid_ = -1;
    int display_ = -1;
};

// Reads the whole screen through xwd into an RGB surface.
SDL_Surface* grabScreen(int display, const std::string& path) {
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string d = ":" + std::to_string(display);
        execlp("xwd", "xwd", "-root", "-silent", "-display", d.c_str(), "-out", path.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return nullptr;
    const std::string data = readWholeFile(path);
    auto field = [&](size_t i) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(data.data()) + 4 * i;
        return Uint32(b[0]) << 24 | Uint32(b[1]) << 16 | Uint32(b[2]) << 8 | Uint32(b[3]);
    };
    if (data.size() < 100) return nullptr;
    // Pixels are whole bytes (3 or 4) in the header's byte order; a line may be padded
    // past its pixels.
    const Uint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const Uint32 bytesPerPixel = field(11) / 8, bytesPerLine = field(12), colours = field(19);
    const size_t start = headerSize + 12 * size_t(colours);
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || bytesPerLine < bytesPerPixel * width ||
        data.size() < start + size_t(bytesPerLine) * height)
        return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, int(width), int(height), 32, SDL_PIXELFORMAT_RGB888);
    const unsigned char* pixels = reinterpret_cast<const unsigned char*>(data.data()) + start;
    for (Uint32 y = 0; y < height; y++)
        for (Uint32 x = 0; x < width; x++) {
            const unsigned char* b = pixels + size_t(y) * bytesPerLine + size_t(bytesPerPixel) * x;
            Uint32 p = 0;
            for (Uint32 i = 0; i < bytesPerPixel; i++)
                p |= Uint32(b[i]) << (8 * (byteOrder == 0 ? i : bytesPerPixel - 1 - i));
            static_cast<Uint32*>(s->pixels)[size_t(y) * (s->pitch / 4) + x] = p & 0xFFFFFF;
        }
    return s;
}

int countColour(SDL_Surface* s, Colour c) {
    int n = 0;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++) {
            const Uint32 p = static_cast<const Uint32*>(s->pixels)[size_t(y) * (s->pitch / 4) + size_t(x)];
            n += p == (Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b);
        }
    return n;
}

// An X server that names its display is not always one that takes connections (two
// starting at once can pick the same number): this is one that a client has reached.
std::unique_ptr<VirtualDisplay> reachedDisplay() {
    for (int attempt = 0; attempt < 3; attempt++) {
        auto server = std::make_unique<VirtualDisplay>();
        for (int i = 0; i < 30 && server->display() >= 0; i++) {
            if (SDL_Surface* probe = grabScreen(server->display(), tempPath("probe.xwd"))) {
                SDL_FreeSurface(probe);
                return server;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return nullptr;
}

// The X client libraries that SDL loads keep memory to the end and unload before the
// leak check could name them; in a sanitizer build that is not the viewer's leak.
std::vector<std::pair<std::string, std::string>> xEnvironment(const VirtualDisplay& x) {
    return {{"DISPLAY", ":" + std::to_string(x.display())},
            {"SDL_VIDEODRIVER", "x11"},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
}

// Grabs the screen until `seen` holds for it or `seconds` have passed; the last grab is
// saved as a PNG file under `name`.
bool waitForScreen(const VirtualDisplay& x, const std::string& name, int seconds,
                   const std::function<bool(SDL_Surface*)>& seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    SDL_Surface* screen = nullptr;
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        if (screen) SDL_FreeSurface(screen);
        screen = grabScreen(x.display(), tempPath(name + ".xwd"));
        found = screen && seen(screen);
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (screen) {
        const std::string shot = tempPath(name + ".png");
        IMG_SavePNG(screen, shot.c_str());
        SDL_FreeSurface(screen);
        std::printf("screenshot: %s\n", shot.c_str());
    }
    return found;
}

TEST(ViewerWindow, OpensUnderXAndEndsOnRequest) {
    if (!onPath("Xvfb") || !onPath("xwd")) GTEST_SKIP() << "Xvfb or xwd not installed";
    const std::unique_ptr<VirtualDisplay> x = reachedDisplay();
    if (!x) GTEST_SKIP() << "Xvfb did not start or took no connection";
    const std::string log = tempPath("window.log");
    writeFile(log, FIXTURE_LOG);
    const std::string errPath = tempPath("window.err");
    ChildProcess v(VIEWER, {log}, {ChildSetup::Input::Nothing, errPath, xEnvironment(*x)});

    // The log has two frames: the window stays on the last one, paused.
    int ship = 0, asteroid = 0;
    waitForScreen(*x, "window", 15, [&](SDL_Surface* screen) {
        ship = countColour(screen, SHIP);
        asteroid = countColour(screen, ASTEROID);
        return ship > 20 && asteroid > 100;
    });
    EXPECT_GT(ship, 20) << "the ship is on the screen; " << readWholeFile(errPath);
    EXPECT_GT(asteroid, 100) << "the asteroids are on the screen";

    ASSERT_EQ(kill(v.pid(), SIGTERM), 0);
    EXPECT_EQ(v.waitExit(5000), 0) << readWholeFile(errPath);
}

// Live, the last frame stays when the input ends, and the panel says so in the alert
// colour (the fixture has no latency events, the only other alert text).
TEST(ViewerWindow, LiveWindowSaysWhenTheInputEnded) {
    if (!onPath("Xvfb") || !onPath("xwd")) GTEST_SKIP() << "Xvfb or xwd not installed";
    const std::unique_ptr<VirtualDisplay> x = reachedDisplay();
    if (!x) GTEST_SKIP() << "Xvfb did not start or took no connection";
    const std::string errPath = tempPath("live_window.err");
    ChildProcess v(VIEWER, {}, {ChildSetup::Input::Pipe, errPath, xEnvironment(*x)});
    ASSERT_EQ(write(v.input(), FIXTURE_LOG.data(), FIXTURE_LOG.size()), ssize_t(FIXTURE_LOG.size()));
    EXPECT_TRUE(waitForScreen(*x, "live_window", 15, [](SDL_Surface* s) { return countColour(s, SHIP) > 20; }))
        << readWholeFile(errPath);

    v.closeInput();
    EXPECT_NE(waitForText(errPath, "input ended: ", 15000).find("input ended: 2 frames read"), std::string::npos)
        << readWholeFile(errPath);
    EXPECT_TRUE(waitForScreen(*x, "live_window_ended", 15, [](SDL_Surface* s) {
        return countColour(s, PANEL_ALERT) > 20 && countColour(s, SHIP) > 20;
    })) << "the last frame, marked";

    ASSERT_EQ(kill(v.pid(), SIGTERM), 0);
    EXPECT_EQ(v.waitExit(5000), 0) << readWholeFile(errPath);
}

}  // namespace
