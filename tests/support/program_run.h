// Running the real program as a user would: in a folder of its own, with no standard
// input, and what it prints captured.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

// Runs the game in `dir` with `args`. What it prints is captured beside the folder, not
// in it, so that the folder shows only what the program left there. `whileRunning`, if
// given, is called with the program's process id as soon as it is started.
inline Outcome runProgram(const fs::path& dir, const std::vector<std::string>& args, const RunOptions& how = {},
                          const std::function<void(pid_t)>& whileRunning = {}) {
    const std::string outPath = dir.string() + ".out", errPath = dir.string() + ".err";
    std::vector<std::string> argv = {CAVEFLYER_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = !how.stdoutPath.empty() ? open(how.stdoutPath.c_str(), O_WRONLY)
                        : how.keepOutput        ? open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                                : open("/dev/null", O_WRONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Never the player's own settings: a home of its own beside the folder, unless the
        // test names one.
        const std::string home = dir.string() + ".home";
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        for (const auto& [name, value] : how.env) {
            if (value.empty()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
        if (how.timeLimit) alarm(how.timeLimit);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    Outcome r;
    if (pid > 0 && whileRunning) whileRunning(pid);
    int raw = 0;
    if (pid > 0 && waitpid(pid, &raw, 0) == pid) {
        if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
        if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    }
    if (how.keepOutput && how.stdoutPath.empty()) r.out = readFile(outPath);
    r.err = readFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    std::error_code ignored;
    fs::remove_all(dir.string() + ".home", ignored);
    return r;
}

// A fixture with a fresh temporary folder `dir` for each test, and the program run in it.
class ProgramTest : public ::testing::Test {
protected:
    // `tag` names the folder.
    explicit ProgramTest(std::string tag) : tag_(std::move(tag)) {}

    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / ("caveflyer-" + tag_ + "-XXXXXX")).string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                const std::function<void(pid_t)>& whileRunning = {}) {
        RunOptions each = how;
        for (const auto& [name, value] : env) each.env[name] = value;
        return runProgram(dir, args, each, whileRunning);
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
