// Outputs a run must not spoil or hang on, on a POSIX disk: the settings file, a file
// kept read-only, one with several hard links, a folder that refuses new files, a FIFO
// nobody reads or that a reader holds up, and standard output shared with the game's
// own text. An empty recording is refused too.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../support/json_reader.h"
#include "../support/png_reader.h"
#include "../support/process_watch.h"
#include "../support/program_run.h"
#include "system/output_file.h"

namespace fs = std::filesystem;

namespace {

using testrun::oneLine;
using testrun::Outcome;
using testrun::readFile;
using testrun::writeFile;

class OutputRefusals : public testrun::ProgramTest {
protected:
    OutputRefusals() : ProgramTest("outputs") {}
    // The settings file the runs use, in a folder of the test's own.
    fs::path settings() const { return dir / "cfg" / "caveflyer" / "settings"; }
    std::map<std::string, std::string> env() const {
        return {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_CONFIG_HOME", (dir / "cfg").string()}};
    }
};

TEST_F(OutputRefusals, TheSettingsFileIsNeverAnOutput) {
    const std::string kept = "# mine\nbind.fire = f\nscale = 2\n";
    const struct {
        std::vector<std::string> args;
        const char* option;
    } cases[] = {
        {{"--frames", "2", "--record", "cfg/caveflyer/settings"}, "--record"},
        {{"--frames", "2", "--dump-state", "alias"}, "--dump-state"},
        {{"--frames", "2", "--screenshot", "hard"}, "--screenshot"},
        // The headless runner never reads it, and still does not replace it.
        {{"--headless", "--frames", "2", "--dump-world", "cfg/caveflyer/../caveflyer/settings"}, "--dump-world"},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(settings().parent_path());
        writeFile(settings(), kept);
        fs::create_symlink(settings(), dir / "alias");
        fs::create_hard_link(settings(), dir / "hard");
        const Outcome r = run(c.args, env());
        EXPECT_EQ(r.status, 2) << c.option << r.err;
        EXPECT_NE(r.err.find(std::string(c.option) + " names the settings file"), std::string::npos) << r.err;
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_EQ(readFile(settings()), kept) << c.option;
        EXPECT_EQ(listing(), (std::vector<std::string>{"alias", "cfg", "hard"})) << c.option;
    }
    // --no-settings leaves the file alone, so it may be named like any other.
    const Outcome r = run({"--no-settings", "--frames", "2", "--dump-state", "alias"}, env());
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(OutputRefusals, AnOutputOnStandardOutputIsNeverMixedWithText) {
    writeFile(dir / "esc.txt", "at 1 key esc\n");
    // The same run with its outputs in files, for the bytes they must have.
    ASSERT_EQ(run({"--headless", "--script", "esc.txt", "--screenshot", "shot.png", "--dump-state", "s.json"}).status,
              0);
    const std::string png = readFile(dir / "shot.png");
    const std::string farewell = "caveflyer - thanks for flying. Land safely.";
    const Outcome plain = run({"--headless", "--script", "esc.txt"});
    ASSERT_NE(plain.out.find(farewell), std::string::npos) << "the game's own text stays on standard output";

    how.stdoutPath = dir.string() + ".stdout";
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        writeFile(how.stdoutPath, "");
        const Outcome r = run({"--headless", "--script", "esc.txt", "--screenshot", name});
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_TRUE(readFile(how.stdoutPath) == png) << name << ": standard output is not the picture alone";
        EXPECT_NE(r.err.find(farewell), std::string::npos) << name << r.err;
        EXPECT_EQ(testpng::read(readFile(how.stdoutPath)).width, 320u);
    }
    writeFile(how.stdoutPath, "");
    const Outcome r = run({"--headless", "--script", "esc.txt", "--dump-state", "/dev/stdout"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testjson::parse(readFile(how.stdoutPath))["exit"].text, "esc");

    // The window: its closing text and notices go to standard error too.
    writeFile(how.stdoutPath, "");
    const Outcome window = runWindow({"--fps", "0", "--scale", "1", "--dump-state", "/dev/stdout"},
                                     "at 0 focus\nat 3 key F5\nat 6 key Escape\n");
    EXPECT_EQ(window.status, 0) << window.err;
    EXPECT_EQ(testjson::parse(readFile(how.stdoutPath))["exit"].text, "esc");
    EXPECT_NE(window.err.find("caveflyer: quick save at frame 3\n"), std::string::npos) << window.err;
    EXPECT_NE(window.err.find(farewell), std::string::npos) << window.err;

    // A recording on standard output is the tidy one alone, not streamed lines before it.
    writeFile(how.stdoutPath, "");
    const Outcome recorded = runWindow({"--fps", "0", "--scale", "1", "--seed", "3", "--record", "/dev/stdout"},
                                       "at 0 focus\nat 6 key Escape\n");
    EXPECT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(readFile(how.stdoutPath), "seed 3\nat 6 key esc\n");
    EXPECT_NE(recorded.err.find(farewell), std::string::npos) << recorded.err;
    fs::remove(how.stdoutPath);
}

TEST_F(OutputRefusals, AFifoNobodyReadsIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    how.timeLimit = 60;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--headless", "--frames", "2", "--dump-state", "fifo"},
          {"--frames", "2", "--record", "fifo"}}) {
        const Outcome r = run(args, env());
        EXPECT_EQ(r.signal, 0) << args[args.size() - 2] << ": it hung";
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "caveflyer: fifo: cannot write: no program is reading this FIFO\n");
    }
}

TEST_F(OutputRefusals, AFifoWithAReaderGetsTheOutputAndAStalledOneEndsAtOneSignal) {
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    how.timeLimit = 60;
    // A reader from the start: it sees the whole dump, not the end of a probe.
    std::string got;
    std::thread reader([&] {
        const int fd = open((dir / "fifo").c_str(), O_RDONLY);
        char chunk[4096];
        for (ssize_t n; fd >= 0 && (n = read(fd, chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<size_t>(n));
        if (fd >= 0) close(fd);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // not a timing check: the reader may come late
    Outcome r;
    for (int attempt = 0; attempt < 100; ++attempt) {
        r = run({"--headless", "--frames", "2", "--dump-state", "fifo"});
        if (r.err.find("no program is reading") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testjson::parse(got)["exit"].text, "frames");

    // A reader that opens and never reads: the world dump is larger than the pipe holds.
    const int stalled = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(stalled, 0);
    r = run({"--headless", "--frames", "2", "--dump-world", "fifo"}, {}, [&](pid_t pid) {
        // Waiting for room in the pipe, after the run.
        ASSERT_TRUE(testrun::waitFor([&] {
            const std::string call = testrun::readAll("/proc/" + std::to_string(pid) + "/syscall");
            return call.rfind(std::to_string(SYS_poll) + " ", 0) == 0 || call.rfind(std::to_string(SYS_ppoll) + " ", 0) == 0;
        }));
        kill(pid, SIGTERM);
    });
    close(stalled);
    EXPECT_EQ(r.signal, 0) << "ended by a signal, not by itself";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("caveflyer: fifo: cannot write: ", 0), 0u) << r.err;
}

TEST_F(OutputRefusals, AReadOnlyOutputIsRefusedAndKept) {
    for (const char* option : {"--dump-state", "--record"}) {
        writeFile(dir / "out", "old");
        fs::permissions(dir / "out", static_cast<fs::perms>(0444));
        const Outcome r = run({"--frames", "2", option, "out"}, env());
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, "caveflyer: out: is read-only, so it is not replaced\n") << option;
        EXPECT_EQ(readFile(dir / "out"), "old") << option;
        EXPECT_EQ(listing(), std::vector<std::string>{"out"}) << option;
        fs::remove(dir / "out");
    }
}

TEST_F(OutputRefusals, AHardLinkedOutputStaysOneFileUnderEveryName) {
    writeFile(dir / "state.json", "old");
    fs::permissions(dir / "state.json", static_cast<fs::perms>(0640));
    fs::create_hard_link(dir / "state.json", dir / "also.json");
    const Outcome r = run({"--headless", "--frames", "2", "--dump-state", "state.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::hard_link_count(dir / "state.json"), 2u);
    EXPECT_EQ(testjson::parse(readFile(dir / "also.json"))["exit"].text, "frames");
    EXPECT_EQ(readFile(dir / "also.json"), readFile(dir / "state.json"));
    EXPECT_EQ(fs::status(dir / "state.json").permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(listing(), (std::vector<std::string>{"also.json", "state.json"}));
}

TEST_F(OutputRefusals, AFolderThatRefusesNewFilesIsNamed) {
    // Root may write anywhere: the probe runs as nobody, in a child of its own.
    fs::create_directory(dir / "shut");
    writeFile(dir / "shut/s.json", "old");
    fs::permissions(dir / "shut/s.json", static_cast<fs::perms>(0666));
    fs::permissions(dir / "shut", static_cast<fs::perms>(0555));
    fs::permissions(dir, static_cast<fs::perms>(0755));
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const std::string message = checkWritable((dir / "shut/s.json").string()) + "\n" +
                                    writeFileAtomically((dir / "shut/s.json").string(), "new");
        if (write(pipeEnds[1], message.data(), message.size()) < 0) _exit(4);
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string said;
    char chunk[512];
    for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
    const std::string expected = (dir / "shut/s.json").string() + ": cannot write in the folder '" +
                                 (dir / "shut").string() + "': Permission denied";
    EXPECT_EQ(said, expected + "\n" + expected);
    EXPECT_EQ(readFile(dir / "shut/s.json"), "old");
    fs::permissions(dir / "shut", static_cast<fs::perms>(0755));
}

TEST_F(OutputRefusals, AnEmptyRecordingIsRefusedBeforeAnyWindowOpens) {
    for (const std::string& text : {std::string(""), std::string("# nothing yet\n\n"), std::string("seed 4\n")}) {
        writeFile(dir / "empty.rec", text);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--replay", "empty.rec"}, {"--replay", "empty.rec", "--dump-state", "s.json"}}) {
            const Outcome r = run(args, env());
            EXPECT_EQ(r.status, 2) << text;
            EXPECT_EQ(r.err, "caveflyer: empty.rec: the recording holds no events; there is nothing to replay\n");
            EXPECT_FALSE(fs::exists(dir / "s.json"));
        }
    }
    // A script may be empty: it is a run with no input.
    writeFile(dir / "empty.txt", "");
    EXPECT_EQ(run({"--headless", "--script", "empty.txt"}).status, 0);
}

TEST_F(OutputRefusals, AScriptThroughAPipeOrAFilePlaysTheSame) {
    // A pipe cannot be read twice: its events are kept while the file's are read again.
    const std::string script = "\xEF\xBB\xBFseed 3\nat 0 mouse 320 40\nat 30 key enter\nat 31 mouse 300 90\n";
    writeFile(dir / "run.txt", script);
    ASSERT_EQ(run({"--headless", "--script", "run.txt", "--frames", "60", "--dump-state", "file.json"}).status, 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    std::thread writer([&] {
        const int fd = open((dir / "pipe").c_str(), O_WRONLY);
        if (fd >= 0 && write(fd, script.data(), script.size()) < 0) ADD_FAILURE();
        if (fd >= 0) close(fd);
    });
    const Outcome r = run({"--headless", "--script", "pipe", "--frames", "60", "--dump-state", "pipe.json"});
    writer.join();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testjson::parse(readFile(dir / "file.json"))["exit"].text, "frames");
    EXPECT_EQ(readFile(dir / "file.json"), readFile(dir / "pipe.json"));
}

}  // namespace
