// Where asteroids-arcade takes the MAME plugin from, whose Lua MAME runs with the user's
// rights: the folder named with --plugins, or share/asteroids-bot/plugins beside the
// program (installed) or in its folder (the build's copy); never a path compiled into
// it. The program is copied into layouts of its own; no MAME is needed, --version names
// the folder it found.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;

struct Layout {
    const char* name;
    bool plugin;   // share/asteroids-bot/plugins/asteroids_arcade beside bin/
    bool named;    // --plugins names the source tree's plugins folder
    bool empty;    // --plugins names a folder without the plugin
    int exit;      // of a run with --roms (before MAME starts, when no plugin is found)
    std::string version;  // what --version says after "(plugin asteroids_arcade 1.1.0 "
};

}  // namespace

TEST(ArcadePlugins, OnlyBesideTheProgramOrWhereTheUserSays) {
    const fs::path root = fs::path(::testing::TempDir()) / ("arcade_plugins_" + std::to_string(getpid()));
    const std::string source = fs::canonical(PLUGINS_SOURCE).string();
    const std::string installed = (root / "bin" / ".." / "share" / "asteroids-bot" / "plugins").string();
    const Layout layouts[] = {
        // Copied without its share/: the build's or the source tree's plugin is not taken.
        {"copied alone", false, false, false, 2, "not found)"},
        {"installed with share/", true, false, false, -1, "in " + installed + ")"},
        {"copied alone, --plugins", false, true, false, -1, "in " + source + ")"},
        {"installed, --plugins wins", true, true, false, -1, "in " + source + ")"},
        {"--plugins without the plugin", true, false, true, 2, "not found)"},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        const fs::path program = root / "bin" / "asteroids-arcade";
        fs::copy_file(ARCADE_PATH, program);
        if (l.plugin) {
            const fs::path dir = root / "share" / "asteroids-bot" / "plugins" / "asteroids_arcade";
            fs::create_directories(dir);
            for (const char* f : {"init.lua", "plugin.json"})
                fs::copy_file(fs::path(PLUGINS_SOURCE) / "asteroids_arcade" / f, dir / f);
        }
        std::vector<std::string> extra;
        if (l.named) extra = {"--plugins", PLUGINS_SOURCE};
        if (l.empty) {
            fs::create_directories(root / "empty");
            extra = {"--plugins", (root / "empty").string()};
        }

        std::vector<std::string> args = extra;
        args.push_back("--version");
        ChildProcess version(program.string(), args);
        ASSERT_EQ(version.waitExit(10000), 0) << version.errors();
        const std::string said = version.output();
        const std::string start = "asteroids-arcade " ASTRO_VERSION " (plugin asteroids_arcade 1.1.0 ";
        EXPECT_EQ(said, start + l.version + "\n");
        if (l.exit < 0) continue;

        // A run ends before MAME with a line that says where it looked and what to do.
        args = extra;
        for (const char* a : {"--roms", "/nonexistent-roms", "--bind", "127.0.0.98"}) args.push_back(a);
        ChildProcess run(program.string(), args);
        EXPECT_EQ(run.waitExit(10000), l.exit);
        const std::string errors = run.errors();
        if (l.empty) {
            EXPECT_EQ(errors, "asteroids-arcade: --plugins " + (root / "empty").string() +
                                  ": no asteroids_arcade/plugin.json in it\n");
        } else {
            EXPECT_NE(errors.find("asteroids-arcade: the plugin is neither in " + installed + " nor in " +
                                  (root / "bin" / "share" / "asteroids-bot" / "plugins").string()),
                      std::string::npos)
                << errors;
            EXPECT_NE(errors.find("--plugins DIR"), std::string::npos) << errors;
        }
        EXPECT_EQ(run.output(), "");
    }
    fs::remove_all(root);
}

// The build's copy of the plugin, in the build folder beside the program.
TEST(ArcadePlugins, TheBuiltProgramTakesTheBuildsCopy) {
    ChildProcess version(ARCADE_PATH, {"--version"});
    ASSERT_EQ(version.waitExit(10000), 0) << version.errors();
    const std::string folder = fs::path(ARCADE_PATH).parent_path().string() + "/share/asteroids-bot/plugins";
    EXPECT_EQ(version.output(),
              "asteroids-arcade " ASTRO_VERSION " (plugin asteroids_arcade 1.1.0 in " + folder + ")\n");
    struct stat st{};
    EXPECT_EQ(stat((folder + "/asteroids_arcade/init.lua").c_str(), &st), 0);
}
