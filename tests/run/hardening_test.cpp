// Bad outside input, given to the real program as a user would give it: each gets one
// clear line on standard error and its exit status (2 for a bad option or script, 1 for
// an output that cannot be written), and no output file is left behind, not even part
// of one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/program_run.h"

namespace fs = std::filesystem;

namespace {

using testrun::oneLine;
using testrun::Outcome;
using testrun::readFile;
using testrun::writeFile;

// Standard output is of no interest here: only the one line on standard error is.
class Hardening : public testrun::ProgramTest {
protected:
    Hardening() : ProgramTest("hardening") { how.keepOutput = false; }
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
        for (const std::string target : {"adir", "adir/", "s.json/"}) {
            const Outcome r = run({"--headless", "--frames", "3", option, target});
            EXPECT_EQ(r.status, 1) << option << " " << target;
            EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
            EXPECT_TRUE(oneLine(r.err)) << r.err;
            EXPECT_EQ(listing(), std::vector<std::string>{"adir"}) << option << " " << target;
            EXPECT_TRUE(fs::is_empty(dir / "adir"));
        }
}

}  // namespace
