// Recordings that are whole, cut off or damaged, plain and gzip-compressed, through the
// library (loadRecording, the reader) and through asteroids-replay: a fault is named
// with the file and the last whole frame, the whole frames before it still play, and a
// gzip copy replays exactly like the plain file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "replay/replay.h"
#include "server/record.h"

#ifdef _WIN32
#include <process.h>
// Lets tempPath use one name for the process id on either platform.
#define getpid _getpid
#else
#include <unistd.h>

#include "support/process.h"
#endif

namespace {

using server::RecordEnd;

// The process id keeps test processes running side by side out of each other's files. Within one
// process the same name gives the same path, so a test removes its file before the name is used
// for something else.
std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "replay_" + std::to_string(getpid()) + "_" + name;
}

// Binary mode matters: newline translation on Windows would change record bytes and sizes. A file
// that cannot be opened gives an empty string.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

void writeGzip(const std::string& path, const std::string& bytes) {
    gzFile out = gzopen(path.c_str(), "wb9");
    // ASSERT_NE returns from this helper alone, which is why the helper must be void; the calling
    // test carries on.
    ASSERT_NE(out, nullptr);
    if (!bytes.empty()) {
        EXPECT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())), int(bytes.size()));
    }
    // Closing flushes what deflate still holds and writes the gzip trailer, so a late write error
    // shows up here.
    EXPECT_EQ(gzclose(out), Z_OK);
}

// The committed start of a game, read without the library.
std::string plainStart() {
    gzFile in = gzopen((std::string(ASTRO_RECORDINGS_DIR) + "/start.rec.gz").c_str(), "rb");
    std::string bytes;
    char chunk[1 << 16];
    int n = 0;
    while (in && (n = gzread(in, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
    // If the file could not be opened, the result is an empty string.
    if (in) gzclose(in);
    return bytes;
}

// Three frames of a real game as frames 7, 8 and 9, each with its answer: 16 bytes of
// header, three times a frame record (1031) and a key record (13), the end record (13).
constexpr size_t HEADER = 16, FRAME_RECORD = 1031, KEY_RECORD = 13, END_RECORD = 13;
// 16 + 3 * (1031 + 13) + 13 = 3161 bytes.
constexpr size_t FIXTURE_BYTES = HEADER + 3 * (FRAME_RECORD + KEY_RECORD) + END_RECORD;

// Builds the fixture with the library's own writer and reads it back as bytes for the tests to
// damage. Numbering starts at 7, so a frame number in a message cannot be mistaken for a count of
// frames. The same neutral-built answer follows each frame.
std::string fixtureBytes() {
    Recording start;
    std::string error;
    EXPECT_TRUE(loadRecording(std::string(ASTRO_RECORDINGS_DIR) + "/start.rec.gz", start, error)) << error;
    const std::string path = tempPath("fixture.rec");
    {
        // The inner scope destroys the writer before the file is read back and removed.
        server::RecordWriter out(path.c_str(), 1, server::RECORD_LOCKSTEP);
        EXPECT_TRUE(out.ok());
        KeyDatagram answer = makeKeyDatagram();
        for (uint32_t i = 0; i < 3 && i < start.frames.size(); i++) {
            out.frame(7 + i, reinterpret_cast<const uint8_t*>(&start.frames[300 + i]));
            out.keys(7 + i, reinterpret_cast<const uint8_t*>(&answer));
        }
        // Finishing adds the end record; the size check below counts it.
        EXPECT_TRUE(out.finish());
    }
    const std::string bytes = readBytes(path);
    std::remove(path.c_str());
    // The fault table cuts and changes bytes at offsets worked out from these record sizes, so a
    // change of format must fail here first.
    EXPECT_EQ(bytes.size(), FIXTURE_BYTES);
    return bytes;
}

// Goes through a temporary file because writeGzip writes to a path. The result is one complete
// gzip member, which callers can damage or join to another.
std::string gzipOf(const std::string& bytes) {
    const std::string path = tempPath("gzip_of.rec.gz");
    writeGzip(path, bytes);
    const std::string packed = readBytes(path);
    std::remove(path.c_str());
    return packed;
}

// How a file read through the reader ended, and the frames it delivered.
struct Outcome {
    RecordEnd end;
    std::string fault;
    size_t frames = 0;
};

// Reads to the end and counts the entries of kind 'F'; key records are passed over. The ending and
// the fault are asked for after next() has returned false, since a cut or damage may only show at
// the last read.
Outcome readThrough(const std::string& path) {
    server::RecordReader reader(path);
    server::RecordEntry entry;
    Outcome o;
    while (reader.next(entry)) o.frames += entry.kind == 'F';
    o.end = reader.end();
    o.fault = reader.fault();
    return o;
}

#ifndef _WIN32
struct ToolRun {
    int exit;
    std::string out, err;
};

// Waits for the exit code first and collects the two output texts afterwards.
ToolRun runReplay(const std::vector<std::string>& args) {
    ChildProcess replay(REPLAY_PATH, args);
    const int code = replay.waitExit(30000);
    return {code, replay.output(), replay.errors()};
}

// Counts matches that stand at the beginning of the text or just after a newline, so "frame " in
// the middle of a line is not counted. The search moves on by the length of start, which therefore
// must not be empty.
size_t countLines(const std::string& text, const std::string& start) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(start, at)) != std::string::npos; at += start.size())
        n += at == 0 || text[at - 1] == '\n';
    return n;
}
#endif

}  // namespace

// Plain, gzip, and gzip in two members one after the other (as `cat a.gz b.gz` makes).
TEST(RecordingFaults, WholeFixtureReadsPlainAndGzip) {
    const std::string bytes = fixtureBytes();
    // Byte 1000 lies inside the first frame record, which runs from 16 to 1047, so the reader has
    // to carry a record across the boundary between the members.
    const std::string twoMembers = gzipOf(bytes.substr(0, 1000)) + gzipOf(bytes.substr(1000));
    for (const int form : {0, 1, 2}) {
        // Forms 1 and 2 share a path; the file is removed at the end of each pass.
        const std::string path = tempPath(form == 0 ? "whole.rec" : "whole.rec.gz");
        if (form == 0) writeBytes(path, bytes);
        if (form == 1) writeGzip(path, bytes);
        // These bytes are compressed already, so they are written as they are.
        if (form == 2) writeBytes(path, twoMembers);
        const Outcome o = readThrough(path);
        EXPECT_EQ(o.end, RecordEnd::Whole) << o.fault;
        EXPECT_EQ(o.fault, "");
        EXPECT_EQ(o.frames, 3u);
        Recording r;
        std::string error;
        EXPECT_TRUE(loadRecording(path, r, error)) << error;
        std::remove(path.c_str());
    }
}

// Each fault must be told the same way by the reader, by loadRecording and by the tool. Damage to
// the plain bytes is tried twice, plain and compressed, and must give the same message after the
// path.
TEST(RecordingFaults, CutOffAndDamagedFilesAreNamedWithTheirLastWholeFrame) {
    struct Fault {
        const char* name;
        bool onGzip;  // done to the gzip file; otherwise to the plain bytes, read plain and gzip
        // Changes the bytes in place, and may shorten or extend them.
        std::function<void(std::string&)> damage;
        RecordEnd end;
        const char* message;  // after "PATH: "
        size_t wholeFrames;
    };
    // Offsets follow the fixture's layout. The cut inside a frame record keeps 16 + 1031 + 13 +
    // 500 = 1560 bytes, 500 into frame 8, so frame 7 is the last whole one. The unknown kind goes
    // to byte 1060, where frame 8's record starts. Eight bytes from the end of the plain file is
    // the low byte of the frame count, raised from 3 to 4. A gzip member ends in eight bytes,
    // check value then length, so the same offset there hits the check value.
    const Fault FAULTS[] = {
        {"header only", false, [](std::string& b) { b.resize(HEADER); }, RecordEnd::CutOff,
         "cut off before its first frame: no end record", 0},
        {"cut inside the header", false, [](std::string& b) { b.resize(10); }, RecordEnd::CutOff,
         "cut off before its first frame: the file ends inside its header", 0},
        {"cut inside a frame record", false,
         [](std::string& b) { b.resize(HEADER + FRAME_RECORD + KEY_RECORD + 500); }, RecordEnd::CutOff,
         "cut off after frame 7, the last whole frame: the file ends inside a record", 1},
        {"cut after a whole record", false, [](std::string& b) { b.resize(b.size() - END_RECORD); },
         RecordEnd::CutOff, "cut off after frame 9, the last whole frame: no end record", 3},
        {"unknown kind byte", false, [](std::string& b) { b[HEADER + FRAME_RECORD + KEY_RECORD] = 'X'; },
         RecordEnd::Damaged, "damaged after frame 7, the last whole frame: unknown record kind 0x58", 1},
        {"end record counts a frame more", false, [](std::string& b) { b[b.size() - 8]++; }, RecordEnd::Damaged,
         "damaged after frame 9, the last whole frame: the end record counts 4 frames and 3 key datagrams up "
         "to frame 9, the file holds 3 and 3 up to frame 9",
         3},
        {"bytes after the end record", false, [](std::string& b) { b += 'F'; }, RecordEnd::Damaged,
         "damaged after frame 9, the last whole frame: bytes after the end record", 3},
        {"gzip trailer cut", true, [](std::string& b) { b.resize(b.size() - 8); }, RecordEnd::CutOff,
         "cut off after frame 9, the last whole frame: the gzip stream ends early", 3},
        // zlib withholds what it inflated in the step whose check failed: here, everything.
        {"gzip check wrong", true, [](std::string& b) { b[b.size() - 8] ^= 1; }, RecordEnd::Damaged,
         "damaged before its first frame: gzip: incorrect data check", 0},
        // Bytes after the gzip stream are a fault like bytes after the end record; the start
        // of another gzip member that ends early is a cut.
        {"a byte after the gzip stream", true, [](std::string& b) { b += 'F'; }, RecordEnd::Damaged,
         "damaged after frame 9, the last whole frame: bytes after the gzip stream", 3},
        {"zeros after the gzip stream", true, [](std::string& b) { b += std::string(512, '\0'); },
         RecordEnd::Damaged, "damaged after frame 9, the last whole frame: bytes after the gzip stream", 3},
        {"a gzip member cut after the gzip stream", true, [](std::string& b) { b += "\x1f\x8b\x08"; },
         RecordEnd::CutOff, "cut off after frame 9, the last whole frame: the gzip stream ends early", 3},
    };
    const std::string whole = fixtureBytes();
    int index = 0;
    for (const Fault& f : FAULTS) {
        for (const bool gzip : {false, true}) {
            // Damage to gzip bytes has no plain counterpart.
            if (f.onGzip && !gzip) continue;
            SCOPED_TRACE(std::string(f.name) + (gzip ? ", gzip" : ", plain"));
            // The running index gives each run its own path, and the path is part of the expected
            // message.
            const std::string path = tempPath("fault" + std::to_string(index++) + (gzip ? ".rec.gz" : ".rec"));
            // The order decides what is damaged: gzip faults compress first and damage the result,
            // the others damage the plain bytes and compress them afterwards, leaving the gzip
            // stream itself whole.
            std::string bytes = f.onGzip ? gzipOf(whole) : whole;
            f.damage(bytes);
            if (gzip && !f.onGzip) {
                writeGzip(path, bytes);
            } else {
                // Takes plain bytes and gzip bytes that are already packed; writeGzip would wrap
                // the latter a second time.
                writeBytes(path, bytes);
            }
            const std::string message = path + ": " + f.message;

            const Outcome o = readThrough(path);
            EXPECT_EQ(o.end, f.end);
            EXPECT_EQ(o.fault, message);
            EXPECT_EQ(o.frames, f.wholeFrames);

            Recording r;
            std::string error;
            EXPECT_FALSE(loadRecording(path, r, error));
            EXPECT_EQ(error, message);
            // A failed load still hands over the whole frames before the fault.
            EXPECT_EQ(r.frames.size(), f.wholeFrames);
#ifndef _WIN32
            const ToolRun run = runReplay({path});
            EXPECT_EQ(run.exit, 4) << run.err;
            // The message is searched for, so other lines on standard error do not matter.
            EXPECT_NE(run.err.find("asteroids-replay: " + message + "\n"), std::string::npos) << run.err;
            EXPECT_EQ(countLines(run.out, "frame "), f.wholeFrames) << run.out;
#endif
            std::remove(path.c_str());
        }
    }
}

// Recordings made before the end record ("ASIMREC1") end after their last record; only a
// cut inside a record shows.
TEST(RecordingFaults, OlderRecordingsWithoutAnEndRecordStillRead) {
    std::string older = fixtureBytes();
    older.resize(older.size() - END_RECORD);
    // Byte 7 is the last character of the eight-character signature and holds the format's version
    // digit.
    older[7] = '1';
    const struct {
        const char* name;
        size_t size;
        RecordEnd end;
        size_t frames;
    } CASES[] = {
        {"whole", older.size(), RecordEnd::Whole, 3},
        {"cut inside a record", older.size() - 100, RecordEnd::CutOff, 2},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath("older.rec");
        writeBytes(path, older.substr(0, c.size));
        const Outcome o = readThrough(path);
        EXPECT_EQ(o.end, c.end) << o.fault;
        EXPECT_EQ(o.frames, c.frames);
        std::remove(path.c_str());
    }
}

// One whole and one cut recording share the folder, so the error has to name the second file by
// its path.
TEST(RecordingFaults, AFolderWithACutRecordFailsWithTheSameMessage) {
    std::string bytes = fixtureBytes();
    bytes.resize(bytes.size() - END_RECORD);
    const std::string dir = tempPath("folder");
    // create_directories returns false when the folder already exists, which is accepted too.
    ASSERT_TRUE(std::filesystem::create_directories(dir) || std::filesystem::is_directory(dir));
    writeGzip(dir + "/a.rec.gz", fixtureBytes());
    writeGzip(dir + "/b.rec.gz", bytes);
    std::vector<Recording> games;
    std::string error;
    EXPECT_FALSE(loadRecordingDir(dir, games, error));
    EXPECT_EQ(error, dir + "/b.rec.gz: cut off after frame 9, the last whole frame: no end record");
    // Signed as it is read (asteroids-bench --recordings), it fails alike.
    ReplaySummary summary;
    std::string streamed;
    EXPECT_FALSE(signRecordingDir(dir, summary, streamed));
    // Both ways of reading a folder must give the same text, path included.
    EXPECT_EQ(streamed, error);
    std::filesystem::remove_all(dir);
}

TEST(RecordingFaults, GzipAndPlainCopiesReplayIdentically) {
    const std::string plain = tempPath("start.rec");
    // Unpacked with zlib directly, so the plain copy does not depend on the reader being tested.
    writeBytes(plain, plainStart());
    const std::string gzip = std::string(ASTRO_RECORDINGS_DIR) + "/start.rec.gz";

    Recording a, b;
    std::string error;
    ASSERT_TRUE(loadRecording(plain, a, error)) << error;
    ASSERT_TRUE(loadRecording(gzip, b, error)) << error;
    // Must stop the test on a mismatch, because the memcmp below reads a.frames.size() frames from
    // both vectors.
    ASSERT_EQ(a.frames.size(), b.frames.size());
    EXPECT_EQ(std::memcmp(a.frames.data(), b.frames.data(), a.frames.size() * sizeof(FrameDatagram)), 0);

    // As asteroids-replay plays them: the recorded datagrams, the log and keys in one stream.
    std::string played[2];
    static BotLoop loop;
    for (int i = 0; i < 2; i++) {
        server::RecordReader reader(i == 0 ? plain : gzip);
        ASSERT_TRUE(reader.ok()) << reader.fault();
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        // One loop object serves both passes, so this reset is what gives them the same starting
        // state.
        resetBotLoop(loop, true, out);
        const AnswerCheck check = replayAsRecorded(reader, loop, out);
        EXPECT_EQ(reader.end(), RecordEnd::Whole) << reader.fault();
        EXPECT_EQ(check.frames, a.frames.size());
        // A stream that was written needs a reposition before it may be read; this also goes back
        // to the start of the output.
        std::rewind(out);
        char chunk[1 << 16];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;) played[i].append(chunk, n);
        std::fclose(out);
    }
    // Guards the comparison below, which two empty or truncated outputs would also pass.
    EXPECT_GT(played[0].size(), 500000u) << "the display log was written";
    // Compared inside EXPECT_TRUE so that a failure does not print both large texts.
    EXPECT_TRUE(played[0] == played[1]) << "the plain and the gzip replay differ";
#ifndef _WIN32
    const ToolRun runs[2] = {runReplay({plain, "log"}), runReplay({gzip, "log"})};
    for (const ToolRun& run : runs) {
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.err, "asteroids-replay: 1500 frames, 0 answers compared, 0 differ\n");
    }
    EXPECT_TRUE(runs[0].out == runs[1].out);
    // Ties the tool to the library byte for byte: its standard output must equal what
    // replayAsRecorded wrote above.
    EXPECT_TRUE(runs[0].out == played[0]) << "the tool plays as the library does";
#endif
    std::remove(plain.c_str());
}

#ifndef _WIN32
// Usage errors exit with 2 and files that cannot be opened or are not recordings with 1, apart
// from the 4 that a cut or damaged recording gives. The misspelt "lg" comes with a file that is no
// recording either, and the usage line must win.
TEST(ReplayTool, ExitCodesOutsideTheReplay) {
    const std::string readme = std::string(ASTRO_RECORDINGS_DIR) + "/README.md";
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* out;  // what standard output starts with
        std::string err;  // what standard error holds
    };
    const Case CASES[] = {
        {{"--help"}, 0, "usage: asteroids-replay FILE [log]\n", ""},
        {{}, 2, "", "usage: asteroids-replay FILE [log]\n"},
        {{readme, "lg"}, 2, "", "usage: asteroids-replay FILE [log]\n"},
        {{readme}, 1, "", "asteroids-replay: " + readme + ": not a recording\n"},
        {{tempPath("missing.rec")},
         1,
         "",
         "asteroids-replay: " + tempPath("missing.rec") + ": cannot open (No such file or directory)\n"},
    };
    for (const Case& c : CASES) {
        // args[0] does not exist in the case without arguments.
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
        const ToolRun run = runReplay(c.args);
        EXPECT_EQ(run.exit, c.exit);
        // Compares just the beginning, so the help text may continue after its first line.
        // compare() shortens the range to the text's length, so output that is too short fails the
        // check instead of throwing.
        EXPECT_EQ(run.out.compare(0, std::strlen(c.out), c.out), 0) << run.out;
        EXPECT_EQ(run.err.compare(0, c.err.size(), c.err), 0) << run.err;
    }
}
#endif
