// Bad outside input, given to the real program as a user would give it: each gets one
// clear line on standard error and its exit status (2 for a bad option or script, 1 for
// an output that cannot be written), and no output file is left behind, not even part
// of one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// One line of printable text, ended by a line break.
bool oneLine(const std::string& text) {
    if (text.empty() || text.back() != '\n') return false;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) < 32 || text[i] == 127) return false;
    return true;
}

struct Outcome {
    int status = -1;
    std::string err;
};

class Hardening : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "caveflyer-hardening-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
        // Standard error goes beside the folder, so that the folder shows only what the
        // program left in it.
        errPath = dir.string() + ".err";
    }
    void TearDown() override {
        fs::remove_all(dir);
        fs::remove(errPath);
    }

    // Runs the game in `dir` with `args`, no standard input, standard output discarded.
    Outcome run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {CAVEFLYER_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int out = open("/dev/null", O_WRONLY);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            execv(cargv[0], cargv.data());
            _exit(127);
        }
        Outcome r;
        int raw = 0;
        if (pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
        r.err = readFile(errPath);
        return r;
    }

    std::vector<std::string> listing() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    std::string errPath;
};

TEST_F(Hardening, OptionValuesOutOfRangeExitTwoNamingTheOption) {
    // The window's options are checked before anything is opened, window or not.
    const std::vector<std::vector<std::string>> cases = {
        {"--fps", "1001"},
        {"--fps", "-5"},
        {"--scale", "0"},
        {"--scale", "100"},
        {"--mouse-sensitivity", "-2"},
        {"--mouse-sensitivity", "0"},
        {"--headless", "--seed", "abc"},
        {"--headless", "--seed", "0x10"},
        {"--headless", "--seed", "nan"},
        {"--headless", "--frames", "99999999999"},
        {"--headless", "--frames", "ten"},
    };
    for (std::vector<std::string> args : cases) {
        const std::string option = args[args.size() - 2];
        args.insert(args.end(), {"--dump-state", "s.json"});
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << option << " " << args[args.size() - 3];
        EXPECT_EQ(r.err.rfind("caveflyer: " + option + ":", 0), 0u) << r.err;
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_TRUE(listing().empty()) << option;
    }
}

TEST_F(Hardening, ScriptValuesOutOfRangeExitTwoNamingTheLine) {
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"at -1 key a\n", 1},
        {"at 0 key a\nat 2147483648 key b\n", 2},
        {"at 0 mouse 65536 100\n", 1},      // beyond 16 bits
        {"at 0 mouse 320 -40000\n", 1},
        {"at 0 key a\n\nat 1 line\n", 3},  // a line with no text
        {"at 0 line \t \n", 1},
        {"at 9 key a\nat 3 key b\n", 2},
    };
    for (const auto& c : cases) {
        writeFile(dir / "run.txt", c.text);
        const Outcome r = run({"--headless", "--script", "run.txt", "--dump-state", "s.json", "--screenshot", "s.png"});
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_EQ(r.err.rfind("caveflyer: run.txt:" + std::to_string(c.line) + ": ", 0), 0u) << r.err;
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_EQ(listing(), std::vector<std::string>{"run.txt"}) << c.text;
    }
}

TEST_F(Hardening, ControlCharactersInAScriptAreShownEscapedOnOneLine) {
    const struct {
        std::string text;
        const char* shows;
    } cases[] = {
        {std::string("at 0 key \0\n", 11), "'\\x00'"},  // a NUL must not cut the message short
        {"at 0 key \x1b\n", "'\\x1b'"},
        {"at 0 mouse 1\r2 3\n", "'1\\x0d2'"},
        {"at 0 jump\x7f\n", "'jump\\x7f'"},
    };
    for (const auto& c : cases) {
        writeFile(dir / "run.txt", c.text);
        const Outcome r = run({"--headless", "--script", "run.txt"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.shows), std::string::npos) << r.err;
        EXPECT_TRUE(oneLine(r.err)) << r.err;
    }
}

TEST_F(Hardening, AScriptThatCannotBeReadExitsTwoNamingIt) {
    fs::create_directory(dir / "adir");
    // A folder opens like a file but cannot be read; this process's own memory file
    // opens and then fails at the first read.
    for (const std::string path : {"adir", "/proc/self/mem"}) {
        const Outcome r = run({"--headless", "--script", path, "--dump-state", "s.json"});
        EXPECT_EQ(r.status, 2) << path;
        EXPECT_EQ(r.err.rfind("caveflyer: " + path + ": ", 0), 0u) << r.err;
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_EQ(listing(), std::vector<std::string>{"adir"}) << path;
    }
}

TEST_F(Hardening, OneFileIsNeverTwoOfTheRunsFiles) {
    // However the name is spelled: the script must not be overwritten by a dump, nor one
    // output by another.
    const std::string script = "at 3 key a\n";
    const std::vector<std::vector<std::string>> cases = {
        {"--script", "in.txt", "--dump-state", "./in.txt"},
        {"--script", "in.txt", "--screenshot", (dir / "in.txt").string()},
        {"--script", "in.txt", "--dump-state", "s.json", "--dump-world", "./s.json"},
    };
    for (std::vector<std::string> args : cases) {
        writeFile(dir / "in.txt", script);
        args.insert(args.begin(), "--headless");
        const Outcome r = run(args);
        const std::string shown = args[args.size() - 2] + " " + args.back();
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_TRUE(readFile(dir / "in.txt") == script) << "the script was overwritten: " << shown;
        EXPECT_EQ(listing(), std::vector<std::string>{"in.txt"}) << shown;
    }
}

TEST_F(Hardening, EveryOutputNamingAFolderOrNoFileExitsOne) {
    fs::create_directory(dir / "adir");
    for (const char* option : {"--dump-state", "--dump-world", "--screenshot"})
        for (const std::string target : {"adir", "adir/", "s.json/", "/dev/null"}) {
            const Outcome r = run({"--headless", "--frames", "3", option, target});
            EXPECT_EQ(r.status, 1) << option << " " << target;
            EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
            EXPECT_TRUE(oneLine(r.err)) << r.err;
            EXPECT_EQ(listing(), std::vector<std::string>{"adir"}) << option << " " << target;
            EXPECT_TRUE(fs::is_empty(dir / "adir"));
        }
}

}  // namespace
