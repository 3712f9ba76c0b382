// Running the real program as a user would: in a folder of its own, with no standard
// input, and what it prints captured.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testrun {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// One line of printable text, ended by a line break: what every error message must be.
inline bool oneLine(const std::string& text) {
    if (text.empty() || text.back() != '\n') return false;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) < 32 || text[i] == 127) return false;
    return true;
}

struct Outcome {
    int status = -1;  // the exit status; -1 if the program did not exit by itself
    int signal = 0;   // the signal that ended it, when one did
    std::string out, err;
};

struct RunOptions {
    std::map<std::string, std::string> env;  // changed for the run; an empty value removes the variable
    bool keepOutput = true;                  // false: standard output is discarded, `out` stays empty
    unsigned timeLimit = 0;                  // seconds before the run is killed; 0: no limit
    std::string stdoutPath;                  // standard output goes to this file instead (/dev/full, say)
};

// Runs the game in `dir` with `args`, with no standard input, and HOME, XDG_CONFIG_HOME
// and APPDATA in a folder of its own beside `dir` (removed after), so the player's own
// settings are never read. What it prints is captured beside the folder, not in it, so
// that the folder shows only what the program left there. `whileRunning`, if given, is
// called with the program's process id as soon as it is started. The same on every
// system; a POSIX and a Windows side (program_run_*.cpp).
Outcome runProgram(const fs::path& dir, const std::vector<std::string>& args, const RunOptions& how = {},
                   const std::function<void(pid_t)>& whileRunning = {});

// A new empty folder under the system's temporary folder, named caveflyer-TAG-XXXXXX.
inline fs::path makeTemporaryFolder(const std::string& tag) {
    std::random_device device;
    std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device());
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "caveflyer-" + tag + "-";
        for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
        const fs::path path = fs::temp_directory_path() / name;
        std::error_code error;
        if (fs::create_directory(path, error)) return path;
    }
    return {};
}

// A fixture with a fresh temporary folder `dir` for each test, and the program run in it.
class ProgramTest : public ::testing::Test {
protected:
    // `tag` names the folder.
    explicit ProgramTest(std::string tag) : tag_(std::move(tag)) {}

    void SetUp() override {
        dir = makeTemporaryFolder(tag_);
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                const std::function<void(pid_t)>& whileRunning = {}) {
        RunOptions each = how;
        for (const auto& [name, value] : env) each.env[name] = value;
        return runProgram(dir, args, each, whileRunning);
    }

    // Whether this build has the window frontend at all.
    bool hasWindow() {
        const Outcome r = run({"--frames", "0"}, {{"SDL_VIDEODRIVER", "dummy"}});
        return r.err.find("no window frontend") == std::string::npos;
    }

    // The window on SDL's dummy display (it draws into memory only), with the test hook's
    // events from `events`.
    Outcome runWindow(const std::vector<std::string>& args, const std::string& events) {
        writeFile(dir / "events.txt", events);
        return run(args, {{"SDL_VIDEODRIVER", "dummy"},
                          {"SDL_RENDER_DRIVER", "software"},
                          {"CAVEFLYER_TEST_EVENTS", (dir / "events.txt").string()}});
    }

    // Every name in `dir`, so a test can see that nothing (not even a temporary) was left.
    std::vector<std::string> listing() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    RunOptions how;  // how every run goes; a run's `env` changes the environment further

private:
    std::string tag_;
};

}  // namespace testrun
