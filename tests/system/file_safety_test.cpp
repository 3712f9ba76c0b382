// A run's files under hostile or unlucky names: one file reached by two names, outputs
// through symlinks and with their own modes, temporaries a killed run left, inputs with
// no end, standard output that cannot be written, and names that would break a message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/json_reader.h"
#include "../support/program_run.h"
#include "formats/number_text.h"
#include "system/output_file.h"
#include "system/output_file_parts.h"

namespace fs = std::filesystem;

namespace {

using testrun::oneLine;
using testrun::Outcome;
using testrun::readFile;
using testrun::writeFile;

// Starts the real game binary under awkward file names and judges it from outside, by exit status,
// the text on standard error and the files left in the test's folder. The cases expect status 2
// for arguments or inputs that are refused, 1 for an output that cannot be written, and 0 for a
// run that went through. Messages must stay on one line, and comparing listing() with an exact set
// of names also catches a temporary left behind. The Numbers tests start no program: they call the
// number parser and the message helpers directly, which the seed and huge token runs then show at
// work.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    // Drops the file type bits, so a regular file's 0100600 compares as plain 0600. As stat
    // follows symlinks, a link would give its target's mode.
    return st.st_mode & 07777;
}

// Settings for the runs live in `how`, so a test changes a field there before it calls run(), as
// the standard output test does with stdoutPath.
class FileSafety : public testrun::ProgramTest {
protected:
    FileSafety() : ProgramTest("files") { how.keepOutput = false; }
};

TEST_F(FileSafety, OneFileUnderTwoNamesIsRefusedBeforeAnythingIsWritten) {
    // real/ holds the files; link is a symlink to the folder, alias.txt a symlink to the
    // script, hard.txt a hard link to it, dangling a symlink to a file not made yet.
    const std::string script = "at 3 key a\n";
    // Each row reaches one file by two spellings. Comparing the text of the paths is not enough:
    // hard.txt resolves to a path of its own and only the file's identity ties it to run.txt,
    // while dangling and real/new.json must match although neither exists yet.
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"--headless", "--script", "real/run.txt", "--dump-state", "link/run.txt"}},
        {{"--headless", "--script", "link/run.txt", "--screenshot", "real/run.txt"}},
        {{"--headless", "--frames", "2", "--dump-state", "real/out", "--screenshot", "link/out"}},
        {{"--headless", "--frames", "2", "--dump-world", "link/../real/out", "--dump-state", "real/out"}},
        {{"--headless", "--script", "real/run.txt", "--dump-world", "alias.txt"}},
        {{"--headless", "--script", "hard.txt", "--dump-state", "real/run.txt"}},
        {{"--headless", "--frames", "2", "--dump-state", "dangling", "--screenshot", "real/new.json"}},
        // The window's files are checked before any window opens.
        {{"--replay", "real/run.txt", "--record", "link/run.txt"}},
        {{"--script", "hard.txt", "--record", "alias.txt"}},
        {{"--record", "link/rec.txt", "--dump-state", "real/rec.txt"}},
    };
    for (const auto& c : cases) {
        // Built afresh for each row, so that a run that did write something cannot change what the
        // next row starts from.
        fs::remove_all(dir);
        fs::create_directories(dir / "real");
        writeFile(dir / "real/run.txt", script);
        fs::create_directory_symlink("real", dir / "link");
        fs::create_symlink("real/run.txt", dir / "alias.txt");
        fs::create_hard_link(dir / "real/run.txt", dir / "hard.txt");
        fs::create_symlink("real/new.json", dir / "dangling");
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";

        // The last three rows lack --headless; the dummy video driver lets them run on a machine
        // without a display.
        const Outcome r = run(c.args, {{"SDL_VIDEODRIVER", "dummy"}});
        EXPECT_EQ(r.status, 2) << shown << r.err;
        EXPECT_NE(r.err.find("name the same file"), std::string::npos) << shown << r.err;
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        // run.txt, alias.txt and hard.txt share these bytes, so one read covers all three names.
        EXPECT_EQ(readFile(dir / "real/run.txt"), script) << shown;
        EXPECT_EQ(listing(), (std::vector<std::string>{"alias.txt", "dangling", "hard.txt", "link", "real"})) << shown;
        // The listing above shows only the top folder, so an output or a temporary made inside
        // real/ has to be looked for here.
        std::vector<std::string> inReal;
        for (const auto& e : fs::directory_iterator(dir / "real")) inReal.push_back(e.path().filename().string());
        EXPECT_EQ(inReal, std::vector<std::string>{"run.txt"}) << shown;
    }
}

// The counterpart of the refusal: two paths into one folder are fine as long as the files differ.
// link/a.json has to turn up as real/a.json.
TEST_F(FileSafety, TwoDifferentFilesInOneFolderStayApart) {
    fs::create_directories(dir / "real");
    fs::create_directory_symlink("real", dir / "link");
    const Outcome r = run({"--headless", "--frames", "2", "--dump-state", "link/a.json", "--dump-world", "real/b.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "real/a.json"));
    EXPECT_TRUE(fs::is_regular_file(dir / "real/b.json"));
}

TEST_F(FileSafety, AnOutputThroughASymlinkReplacesItsTargetAndKeepsItsMode) {
    writeFile(dir / "private.json", "old");
    // This is mode 0600. A replacement made with default permissions would usually come out as
    // 0644 and open a private file to others.
    fs::permissions(dir / "private.json", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("private.json", dir / "state.json");
    fs::create_directory(dir / "shots");
    fs::create_symlink("shots/new.png", dir / "shot.png");  // dangling: the target is made
    writeFile(dir / "world.json", "old");
    fs::permissions(dir / "world.json", static_cast<fs::perms>(0640));

    const Outcome r = run({"--headless", "--frames", "2", "--dump-state", "state.json", "--screenshot", "shot.png",
                           "--dump-world", "world.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "state.json"));
    EXPECT_EQ(fs::read_symlink(dir / "state.json"), "private.json");
    // Reading the dump through private.json shows that the new content went to the target, while
    // the checks before it show that the link itself was not replaced by a file.
    EXPECT_EQ(testjson::parse(readFile(dir / "private.json"))["exit"].text, "frames");
    EXPECT_EQ(modeOf(dir / "private.json"), 0600u);
    EXPECT_TRUE(fs::is_symlink(dir / "shot.png"));
    // A PNG file starts with the byte 0x89 and then the letters PNG, hence the offset of 1.
    EXPECT_EQ(readFile(dir / "shots/new.png").substr(1, 3), "PNG");
    EXPECT_EQ(modeOf(dir / "world.json"), 0640u);
    EXPECT_NE(readFile(dir / "world.json"), "old");
    EXPECT_EQ(listing(), (std::vector<std::string>{"private.json", "shot.png", "shots", "state.json", "world.json"}));
}

// a leads to b and b back to a, so no target can be found. The arguments are well formed, so this
// counts as a failed output with status 1, and both links must survive.
TEST_F(FileSafety, ASymlinkLoopIsAnOutputThatCannotBeWritten) {
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    const Outcome r = run({"--headless", "--frames", "1", "--dump-state", "a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "caveflyer: a: cannot write: Too many levels of symbolic links\n");
    EXPECT_TRUE(fs::is_symlink(dir / "a"));
    EXPECT_EQ(listing(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(FileSafety, TemporariesOfAKilledRunAreRemovedByTheNextButNotALiveOnes) {
    // A process that has ended, and this one, which is alive.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    // Collecting the child matters: until then it is a zombie and its process number still counts
    // as in use, so its temporary would not look abandoned.
    waitpid(gone, nullptr, 0);
    const std::string stale = ".s.json.tmp-" + std::to_string(gone) + "-Ab12Cd";
    const std::string live = ".s.json.tmp-" + std::to_string(getpid()) + "-Ef34Gh";
    const std::string other = ".t.json.tmp-" + std::to_string(gone) + "-Ij56Kl";  // another output's
    for (const std::string& name : {stale, live, other}) writeFile(dir / name, "part");

    const Outcome r = run({"--headless", "--frames", "1", "--dump-state", "s.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both parts of a temporary's name decide. The live one stays because its process still runs,
    // the other one because it belongs to t.json, though its process is gone; only the stale one
    // for s.json may be removed.
    std::vector<std::string> expected = {live, other, "s.json"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(), expected);
}

TEST_F(FileSafety, AnEndlessOrHugeScriptIsRefusedNamingIt) {
    // A sparse file reads as NULs without taking the disk.
    const fs::path zeros = dir / "zeros.txt";
    writeFile(zeros, "");
    // 100 MiB, well over the 64 MiB limit. /dev/zero reports no such size, so there the limit has
    // to be found by counting what is read.
    fs::resize_file(zeros, 100u << 20);
    for (const std::string path : {"/dev/zero", "zeros.txt"}) {
        const Outcome r = run({"--headless", "--script", path, "--dump-state", "s.json"});
        EXPECT_EQ(r.status, 2) << path;
        EXPECT_EQ(r.err, "caveflyer: " + path + ": cannot read: larger than 64 MiB\n");
    }
    // No s.json either: the script is refused before the dump is begun.
    EXPECT_EQ(listing(), std::vector<std::string>{"zeros.txt"});
    // Just under the cap is an ordinary script that is read and judged.
    writeFile(dir / "big.txt", "at 0 key a\n" + std::string((64u << 20) - 20, '#') + "\n");
    const Outcome r = run({"--headless", "--script", "big.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(FileSafety, HugeTokensAreCutInMessages) {
    const std::string word(10'000'000, 'w');
    writeFile(dir / "run.txt", "at 0 key " + word + "\n");
    Outcome r = run({"--headless", "--script", "run.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(oneLine(r.err));
    EXPECT_LT(r.err.size(), 200u) << r.err.substr(0, 300);
    // The cut word keeps its closing quote, and the full length follows it, as quoted() does in
    // the Numbers tests below.
    EXPECT_NE(r.err.find("'... (10000000 bytes)"), std::string::npos) << r.err.substr(0, 300);

    // Linux takes at most 128 KiB in one argument, so this name stays below that; the ten million
    // letters above could only come from a file.
    r = run({"--headless", "--" + std::string(120'000, 'o')});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(oneLine(r.err));
    EXPECT_LT(r.err.size(), 200u) << r.err.substr(0, 300);
}

TEST_F(FileSafety, NamesWithControlCharactersAreEscapedInMessages) {
    // Printed raw, the line break would split the message in two and the escape sequence would
    // clear a terminal. Escaped, each control byte becomes four visible characters, such as \x0a.
    const std::string nasty = "a\nb\x1b[2Jc";
    const std::string shown = "a\\x0ab\\x1b[2Jc";
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--headless", "--script", nasty}, 2},                                  // cannot be read
        {{"--headless", "--frames", "1", "--dump-state", nasty + "/s.json"}, 1},  // no such folder
        {{"--headless", "--frames", "1", "--screenshot", nasty + "/"}, 1},
        {{"--headless", "--dump-state", nasty, "--dump-world", "./" + nasty}, 2},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
    }
    // A script's own lines name it the same way.
    writeFile(dir / nasty, "at 0 hop\n");
    const Outcome r = run({"--headless", "--script", nasty});
    // Searching backwards from position 0 can only match at the start, so this means "begins
    // with". The 1 is the script's line number.
    EXPECT_EQ(r.err.rfind("caveflyer: " + shown + ":1: ", 0), 0u) << r.err;
}

TEST_F(FileSafety, AStandardOutputThatCannotBeWrittenExitsOne) {
    // Every write to /dev/full fails for lack of space, as on a full disk.
    how.stdoutPath = "/dev/full";
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},
        // The closing line goes to standard output; the dump is written all the same.
        {"--headless", "--frames", "2", "--dump-state", "s.json"},
    };
    writeFile(dir / "esc.txt", "at 1 key esc\n");
    // Taken by value because the longer row is replaced below by a scripted run that ends on esc.
    for (std::vector<std::string> args : cases) {
        if (args.size() > 1) args = {"--headless", "--script", "esc.txt", "--dump-state", "s.json"};
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 1) << args[0];
        // The reason is only known when the last write fails, not an earlier one.
        EXPECT_EQ(r.err.rfind("caveflyer: cannot write to standard output", 0), 0u) << r.err;
        EXPECT_TRUE(oneLine(r.err)) << r.err;
    }
    // Status 1 speaks only of standard output; the dump must have been written nonetheless.
    EXPECT_TRUE(fs::exists(dir / "s.json"));
}

TEST_F(FileSafety, TheRunningProgramIsNeverAnOutput) {
    const fs::path program = fs::canonical(CAVEFLYER_BINARY);
    const std::string before = readFile(program);
    std::error_code error;
    fs::create_hard_link(program, dir / "hard", error);  // only where the build and dir share a file system
    // /proc/self/exe is resolved by the process that opens it, so in the run it means the game and
    // not this test.
    std::vector<std::string> names = {"/proc/self/exe", program.string()};
    if (!error) names.push_back("hard");
    fs::create_symlink(program, dir / "soft");
    names.push_back("soft");
    for (const std::string& name : names)
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--headless", "--frames", "2", "--dump-state", name},
              {"--headless", "--frames", "2", "--view-screenshot", name, "--view-scale", "2"},
              // The window checks its files before it opens.
              {"--frames", "2", "--screenshot", name},
              {"--frames", "2", "--record", name}}) {
            const Outcome r = run(args, {{"SDL_VIDEODRIVER", "dummy"}});
            EXPECT_EQ(r.status, 1) << args[0] << " " << name << " " << r.err;
            EXPECT_EQ(r.err, "caveflyer: " + name + ": is the running program\n") << name;
            // Stops the test at once, since the later runs would start a damaged binary. Comparing
            // inside ASSERT_TRUE keeps a failure from printing the whole program.
            ASSERT_TRUE(readFile(program) == before) << "the program was overwritten through " << name;
        }
    EXPECT_TRUE(fs::is_symlink(dir / "soft"));
}

TEST_F(FileSafety, AStreamIsWrittenDirectlySoAppendingAppends) {
    // Through a shell, as a player types it: >> appends, | pipes, 3>> names a descriptor.
    const std::string program = fs::canonical(CAVEFLYER_BINARY).string();
    writeFile(dir / "log.txt", "before\n");
    writeFile(dir / "fd.txt", "kept\n");
    // These streams have to be written in place: a temporary renamed over the name would lose what
    // the shell opened. In the middle command the shell sees only cat's status, so parsing
    // piped.json below is what judges that run.
    const std::string command = "cd '" + dir.string() + "' && '" + program + "' --headless --frames 2 --dump-state /dev/stdout >> log.txt && '" +
                                program + "' --headless --frames 2 --dump-state /dev/stdout | cat > piped.json && '" + program +
                                "' --headless --frames 2 --dump-world /dev/fd/3 --screenshot /dev/null 3>> fd.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string log = readFile(dir / "log.txt");
    ASSERT_EQ(log.rfind("before\n{", 0), 0u) << log.substr(0, 40);
    // "before" and its line break take 7 bytes, so the JSON starts at offset 7.
    EXPECT_EQ(testjson::parse(log.substr(7))["exit"].text, "frames");
    EXPECT_EQ(testjson::parse(readFile(dir / "piped.json"))["exit"].text, "frames");
    EXPECT_EQ(readFile(dir / "fd.txt").rfind("kept\n{", 0), 0u);
    EXPECT_EQ(listing(), (std::vector<std::string>{"fd.txt", "log.txt", "piped.json"})) << "no temporary";
    // Still a device, not a regular file put in its place by the screenshot.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(FileSafety, EveryNameTheFileSystemTakesCanBeAnOutput) {
    // The temporary beside a long name must fit too: up to the longest, 255 bytes. Names
    // alike in all but their last bytes stay apart.
    for (const size_t length : {200u, 237u, 238u, 250u, 254u, 255u}) {
        const std::string a(length, 'a');
        std::string b = a;
        b.back() = 'b';
        const Outcome r = run({"--headless", "--frames", "1", "--dump-state", a, "--dump-world", b});
        EXPECT_EQ(r.status, 0) << length << " " << r.err;
        EXPECT_EQ(testjson::parse(readFile(dir / a))["exit"].text, "frames") << length;
        EXPECT_NE(readFile(dir / b).find("tile"), std::string::npos) << length;
        EXPECT_EQ(listing(), (std::vector<std::string>{a, b})) << length;
        fs::remove(dir / a);
        fs::remove(dir / b);
    }
    // A long name's temporary left by a killed run is known as its own and removed.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string name(250, 'n');
    // Takes the stem from the program's own code, so the leftover is named just as a killed run
    // would have named it, shortening included.
    const std::string stale = output_parts::tempStem(name) + std::to_string(gone) + "-Ab12Cd";
    ASSERT_LE(stale.size(), 255u);
    writeFile(dir / stale, "part");
    const Outcome r = run({"--headless", "--frames", "1", "--dump-state", name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(), std::vector<std::string>{name});
}

TEST(Numbers, TooSmallIsTheNearestDoubleAndTooLargeSaysSo) {
    // Three outcomes are told apart: a value, a number too large to hold, and text that is no
    // number. 4e-324 lies above half the smallest subnormal, so it rounds up to that and not down
    // to 0. 1e309 passes the largest double, about 1.8e308.
    const struct {
        const char* text;
        std::optional<double> value;
        bool tooLarge;
    } cases[] = {
        {"1e-400", 0.0, false},
        {"-1e-400", -0.0, false},
        {"4e-324", 4.9406564584124654e-324, false},  // the smallest subnormal
        {"2.5", 2.5, false},
        {"1e400", std::nullopt, true},
        {"-1e309", std::nullopt, true},
        {"inf", std::nullopt, false},
        {"nan", std::nullopt, false},
        {"1e-400x", std::nullopt, false},
    };
    for (const auto& c : cases) {
        bool tooLarge = false;
        const std::optional<double> v = parseReal(c.text, &tooLarge);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(tooLarge, c.tooLarge) << c.text;
    }
    // The table cannot show this, because -0.0 and 0.0 compare equal; only the sign bit tells them
    // apart.
    EXPECT_TRUE(std::signbit(*parseReal("-1e-400")));
}

TEST(Numbers, EscapedTextIsOneLineAndCutWithTheLengthShown) {
    EXPECT_EQ(escaped("a\tb\x7f"), "a\\x09b\\x7f");
    EXPECT_EQ(escaped(std::string(300, 'x')), std::string(200, 'x') + "... (300 bytes)");
    // 64 bytes is the longest text quoted whole, and 65 is the first to be cut. The leading ::
    // keeps the std::string argument from bringing std::quoted into the lookup.
    EXPECT_EQ(::quoted(std::string(64, 'y')), "'" + std::string(64, 'y') + "'");
    EXPECT_EQ(::quoted(std::string(65, 'y')), "'" + std::string(64, 'y') + "'... (65 bytes)");
}

TEST_F(FileSafety, ASeedTooSmallForADoubleRunsAsZero) {
    const Outcome r = run({"--headless", "--seed", "1e-400", "--frames", "1", "--dump-state", "a.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run({"--headless", "--seed", "0", "--frames", "1", "--dump-state", "b.json"}).status, 0);
    // 1e-400 is read as 0, so both runs draw the same random numbers and their dumps must match
    // byte for byte.
    EXPECT_EQ(readFile(dir / "a.json"), readFile(dir / "b.json"));
    // The other end of the range is refused rather than rounded, so no run starts with an infinite
    // seed.
    const Outcome big = run({"--headless", "--seed", "1e400"});
    EXPECT_EQ(big.status, 2);
    EXPECT_NE(big.err.find("beyond the largest double"), std::string::npos) << big.err;
}

}  // namespace
