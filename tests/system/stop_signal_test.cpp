// Stopping a headless run with a signal, as a shell or a supervisor does: it ends at the
// next frame boundary with every output written, says so in the state dump, and exits
// with 128 + the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/json_reader.h"
#include "../support/process_watch.h"
#include "../support/program_run.h"
#include "../support/state_compare.h"
#include "system/stop_signals.h"

namespace fs = std::filesystem;

namespace {

using testrun::Outcome;
using testrun::readFile;
using testrun::writeFile;

class StopSignal : public testrun::ProgramTest {
protected:
    StopSignal() : ProgramTest("stop") {
        how.keepOutput = false;
        how.timeLimit = 120;
    }
};

TEST_F(StopSignal, AHeadlessRunEndsAtAFrameBoundaryWithEveryOutputWritten) {
    // Without a frame limit this script runs for about a week.
    writeFile(dir / "long.txt", "seed 3\nat 0 mouse 330 60\nat 2147483647 key a\n");
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        for (const char* name : {"s.json", "w.json", "s.png"}) fs::remove(dir / name);
        const Outcome r = run({"--headless", "--script", "long.txt", "--dump-state", "s.json", "--dump-world", "w.json",
                               "--screenshot", "s.png"},
                              {}, [&](pid_t pid) {
                                  ASSERT_TRUE(testrun::waitFor([&] { return testrun::catches(pid, sig); }));
                                  kill(pid, sig);
                              });
        EXPECT_EQ(r.status, 128 + sig) << strsignal(sig) << " " << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(listing(), (std::vector<std::string>{"long.txt", "s.json", "s.png", "w.json"})) << strsignal(sig);
        const testjson::Value live = testjson::parse(readFile(dir / "s.json"));
        EXPECT_EQ(live["exit"].text, "interrupted");

        // It stopped between two frames: the same run cut there by --frames is the same.
        const auto frames = static_cast<int64_t>(live["frames"].number);
        ASSERT_EQ(run({"--headless", "--script", "long.txt", "--frames", std::to_string(frames), "--dump-state",
                       "cut.json"})
                      .status,
                  0);
        const testjson::Value cut = testjson::parse(readFile(dir / "cut.json"));
        EXPECT_EQ(cut["exit"].text, "frames");
        std::string diff;
        EXPECT_TRUE(testjson::sameJson(testjson::withoutClock(live, false), testjson::withoutClock(cut, false), "", diff))
            << strsignal(sig) << ": first difference at " << diff;
        fs::remove(dir / "cut.json");
    }
}

TEST(StopSignals, TheFirstIsNotedAndTheSecondEndsTheProgramAtOnce) {
    // In a child of its own: the note cannot be taken back. Only async-signal-safe calls.
    const pid_t pid = fork();
    if (pid == 0) {
        catchStopSignals();
        if (stopSignal() != 0) _exit(2);
        raise(SIGINT);
        if (stopSignal() != SIGINT || stopStatus() != 130) _exit(3);
        raise(SIGTERM);  // someone insists
        _exit(4);
    }
    ASSERT_GT(pid, 0);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << (WIFEXITED(raw) ? WEXITSTATUS(raw) : -1);
}

}  // namespace
