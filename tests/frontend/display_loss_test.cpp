// Losing the window or the whole display while a session runs, on a real X server (Xvfb):
// the session ends as if the window were closed, exit status 0, every output written, and
// the recording replays to the state the live session dumped.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/json_reader.h"
#include "../support/process_watch.h"
#include "../support/program_run.h"
#include "../support/state_compare.h"
#include "../support/xvfb.h"

#ifdef CAVEFLYER_TEST_X11
#include <X11/Xlib.h>
#endif

namespace fs = std::filesystem;

namespace {

using testrun::Outcome;
using testrun::readFile;

#ifdef CAVEFLYER_TEST_X11

using testrun::onPath;
using testrun::Xvfb;

// Xlib's default handler prints the error and ends the process. The tree walk below can ask about
// a window that has just been destroyed, so the test process needs a handler that returns.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Another program destroys every window called "caveflyer" on `display`.
int destroyWindowsNamed(Display* d, Window w) {
    // Counts the destroy requests sent for this window and everything below it, so one match
    // anywhere in the tree makes the total positive.
    int count = 0;
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        if (std::strcmp(name, "caveflyer") == 0) {
            XDestroyWindow(d, w);
            ++count;
        }
        XFree(name);
    }
    Window root, parent, *children = nullptr;
    unsigned count2 = 0;
    // Destroying a window takes its children with it, so after a match this query fails and the
    // walk goes no deeper on that branch.
    if (XQueryTree(d, w, &root, &parent, &children, &count2)) {
        for (unsigned i = 0; i < count2; ++i) count += destroyWindowsNamed(d, children[i]);
        if (children) XFree(children);
    }
    return count;
}

bool destroyTheWindow(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    XSetErrorHandler(ignoreErrors);
    const int count = destroyWindowsNamed(d, DefaultRootWindow(d));
    // Xlib queues requests; this sends them and waits until the server has handled them, with any
    // errors going to the handler above.
    XSync(d, False);
    XCloseDisplay(d);
    return count > 0;
}

std::string asanOptions() {
    const char* set = std::getenv("ASAN_OPTIONS");
    // Never empty, so the caller can append ":detect_leaks=0" to it: with the variable unset the
    // result is "halt_on_error=1:detect_leaks=0".
    return set && *set ? set : "halt_on_error=1";
}

class DisplayLoss : public testrun::ProgramTest {
protected:
    DisplayLoss() : ProgramTest("display") {
        how.keepOutput = false;
        how.timeLimit = 120;
    }
};

TEST_F(DisplayLoss, ALostWindowOrDisplayEndsTheSessionLikeAClose) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "no Xvfb here";
    for (const bool wholeDisplay : {false, true}) {
        const char* what = wholeDisplay ? "the display went away" : "another program destroyed the window";
        // The second round must not find the first one's files: an old rec.txt already past frame
        // 15 would end the wait below at once, and old outputs would satisfy the listing.
        for (const char* name : {"rec.txt", "live.json", "shot.png"}) fs::remove(dir / name);
        Xvfb server;
        ASSERT_TRUE(server.start());
        // The last event falls at 12 and the loss waits for recorded frame 15, so motion and key
        // come before it and the replay has real input to reproduce.
        std::ofstream(dir / "events.txt") << "at 0 focus\nat 0 motion 30 -120\nat 12 text m\n";
        const Outcome live = run({"--seed", "5", "--scale", "1", "--fps", "60", "--record", "rec.txt", "--dump-state",
                                  "live.json", "--screenshot", "shot.png"},
                                 {{"DISPLAY", server.display},
                                  // The window system's libraries keep memory until exit; a
                                  // window left on a dead display is never torn down.
                                  {"ASAN_OPTIONS", asanOptions() + ":detect_leaks=0"},
                                  {"SDL_VIDEODRIVER", "x11"},
                                  {"CAVEFLYER_TEST_EVENTS", (dir / "events.txt").string()}},
                                 [&](pid_t) {
                                     // A failed ASSERT here leaves only the lambda; the checks
                                     // after the run still take place.
                                     ASSERT_TRUE(testrun::waitFor([&] {
                                         return testrun::lastRecordedFrame(testrun::readAll(dir / "rec.txt")) >= 15;
                                     }));
                                     if (wholeDisplay) server.stop();
                                     else EXPECT_TRUE(destroyTheWindow(server.display));
                                 });
        EXPECT_EQ(live.status, 0) << what << ": " << live.err;
        EXPECT_NE(live.err.find("caveflyer: the window is gone"), std::string::npos) << live.err;
        // Xlib's default error report starts with these words, so finding them would mean an X
        // error had reached that handler.
        EXPECT_EQ(live.err.find("X Error"), std::string::npos) << live.err;
        // The whole directory is compared, so a missing output fails and so does a stray extra
        // file.
        EXPECT_EQ(listing(), (std::vector<std::string>{"events.txt", "live.json", "rec.txt", "shot.png"})) << what;
        const testjson::Value a = testjson::parse(readFile(dir / "live.json"));
        EXPECT_EQ(a["exit"].text, "window-closed") << what;

        // The replay runs headless from the recording alone, so it needs neither the lost window
        // nor the server.
        const Outcome replay = run({"--headless", "--script", "rec.txt", "--dump-state", "replay.json"});
        ASSERT_EQ(replay.status, 0) << replay.err;
        const testjson::Value b = testjson::parse(readFile(dir / "replay.json"));
        std::string diff;
        EXPECT_TRUE(testjson::sameJson(testjson::withoutClock(a, false), testjson::withoutClock(b, false), "", diff))
            << what << ": first difference at " << diff;
        // The next round's listing allows exactly four files, and this one is not among them.
        fs::remove(dir / "replay.json");
    }
}

#endif

}  // namespace
