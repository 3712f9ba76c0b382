// Every way a window session can end, on the real program under SDL's dummy driver: the
// documented exit status, every output written, and a recording that the headless
// runner replays to the very state the live session dumped. A crash writes nothing at
// the end, but the recording streamed so far replays to its last finished frame.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/json_reader.h"
#include "../support/process_watch.h"
#include "../support/program_run.h"
#include "../support/state_compare.h"

namespace fs = std::filesystem;

namespace {

using testrun::Outcome;
using testrun::readFile;

// Flying about (slowly enough not to crash for a long while), the radar toggled.
const std::string flying = "at 0 focus\nat 0 motion 30 -120\nat 12 text m\n";
// Full speed ahead: the crash comes before frame 200 and its end screen waits for a key.
const std::string crashing = "at 0 focus\nat 0 motion 0 -300\n";

class SessionEndings : public testrun::ProgramTest {
protected:
    SessionEndings() : ProgramTest("endings") {
        how.keepOutput = false;
        how.timeLimit = 120;
    }

    Outcome runWindow(const std::vector<std::string>& extra, const std::string& events,
                      const std::function<void(pid_t)>& whileRunning = {}) {
        std::ofstream(dir / "events.txt") << events;
        std::vector<std::string> args = {"--seed", "11", "--scale", "1", "--record", "rec.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args,
                   {{"SDL_VIDEODRIVER", "dummy"},
                    {"SDL_RENDER_DRIVER", "software"},
                    {"CAVEFLYER_TEST_EVENTS", (dir / "events.txt").string()}},
                   whileRunning);
    }

    // The recording replayed headless must end where the live state dump says.
    void expectReplayMatches(const std::string& liveDump, const std::string& what) {
        const Outcome replay = run({"--headless", "--script", "rec.txt", "--dump-state", "replay.json"});
        ASSERT_EQ(replay.status, 0) << what << ": " << replay.err;
        const testjson::Value a = testjson::withoutClock(testjson::parse(readFile(dir / liveDump)), false);
        const testjson::Value b = testjson::withoutClock(testjson::parse(readFile(dir / "replay.json")), false);
        std::string diff;
        EXPECT_TRUE(testjson::sameJson(a, b, "", diff))
            << what << ": first difference at " << diff << "\n" << readFile(dir / "rec.txt");
        fs::remove(dir / "replay.json");
    }

};

TEST_F(SessionEndings, EveryOrdinaryEndReplaysToTheLiveState) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    const struct {
        const char* what;
        std::string events;
        std::vector<std::string> args;
        const char* exit;
    } cases[] = {
        {"Esc", flying + "at 40 key Escape\n", {}, "esc"},
        {"closing the window", flying + "at 40 quit\n", {}, "window-closed"},
        {"Alt+F4", flying + "at 40 key F4 alt\n", {}, "window-closed"},
        {"--frames", flying, {"--frames", "40"}, "frames"},
        // The crash's wait takes the next events at once, whatever their frame.
        {"Esc on the end screen", crashing + "at 400 key Escape\n", {}, "end-screen-esc"},
        {"closing on the end screen", crashing + "at 400 quit\n", {}, "window-closed"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--fps", "0", "--dump-state", "live.json", "--screenshot", "shot.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome live = runWindow(args, c.events);
        ASSERT_EQ(live.status, 0) << c.what << ": " << live.err;
        EXPECT_EQ(listing(), (std::vector<std::string>{"events.txt", "live.json", "rec.txt", "shot.png"})) << c.what;
        EXPECT_EQ(testjson::parse(readFile(dir / "live.json"))["exit"].text, c.exit) << c.what;
        // A normal end leaves the tidy recording: no frame without an event in it.
        EXPECT_LT(testrun::lastRecordedFrame(readFile(dir / "rec.txt")), 250) << c.what;
        expectReplayMatches("live.json", c.what);
    }
}

TEST_F(SessionEndings, AStopSignalEndsTheSessionWithEveryOutputWritten) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    // Paced, so most signals land while a frame is drawn and waits for its time.
    for (const int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
        for (const char* name : {"rec.txt", "live.json", "shot.png"}) fs::remove(dir / name);
        const Outcome live = runWindow({"--fps", "60", "--dump-state", "live.json", "--screenshot", "shot.png"}, flying,
                                       [&](pid_t pid) {
                                           ASSERT_TRUE(testrun::waitFor([&] {
                                               return testrun::lastRecordedFrame(testrun::readAll(dir / "rec.txt")) >= 15;
                                           }));
                                           kill(pid, sig);
                                       });
        EXPECT_EQ(live.status, 128 + sig) << strsignal(sig) << ": " << live.err;
        EXPECT_EQ(live.err, "") << strsignal(sig);
        EXPECT_EQ(listing(), (std::vector<std::string>{"events.txt", "live.json", "rec.txt", "shot.png"}))
            << strsignal(sig);
        const testjson::Value state = testjson::parse(readFile(dir / "live.json"));
        EXPECT_EQ(state["exit"].text, "interrupted");
        EXPECT_GE(state["frames"].number, 16);
        expectReplayMatches("live.json", strsignal(sig));
    }
}

TEST_F(SessionEndings, AfterACrashTheStreamedRecordingReplaysToTheLastFinishedFrame) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    for (const int sig : {SIGABRT, SIGSEGV, SIGKILL}) {
        const Outcome live = runWindow({"--fps", "60", "--dump-state", "live.json"}, flying, [&](pid_t pid) {
            ASSERT_TRUE(testrun::waitFor(
                [&] { return testrun::lastRecordedFrame(testrun::readAll(dir / "rec.txt")) >= 20; }));
            kill(pid, sig);
        });
        // Under AddressSanitizer a SIGSEGV is its report and an exit, not a death by signal.
        ASSERT_TRUE(live.signal == sig || (sig == SIGSEGV && live.status > 0)) << live.signal << " " << live.err;
        EXPECT_FALSE(fs::exists(dir / "live.json"));
        const std::string rec = readFile(dir / "rec.txt");
        ASSERT_FALSE(rec.empty());
        EXPECT_EQ(rec.back(), '\n') << "half a line:\n" << rec;
        EXPECT_EQ(rec.rfind("seed 11\n", 0), 0u) << rec;
        const int64_t last = testrun::lastRecordedFrame(rec);
        ASSERT_GE(last, 20);

        // The same session cut after that frame dumps the state the recording replays to.
        fs::rename(dir / "rec.txt", dir / "crashed.txt");
        const Outcome cut = runWindow({"--fps", "0", "--frames", std::to_string(last + 1), "--dump-state", "cut.json"},
                                      flying);
        ASSERT_EQ(cut.status, 0) << cut.err;
        fs::rename(dir / "crashed.txt", dir / "rec.txt");
        expectReplayMatches("cut.json", strsignal(sig));
        for (const char* name : {"rec.txt", "cut.json"}) fs::remove(dir / name);
    }
}

}  // namespace
