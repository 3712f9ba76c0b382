#include <gtest/gtest.h>

#include "platform/pointer.h"
#include "run/session_recorder.h"

namespace {

// A recording saved in the middle of a session (the browser's button) reads as the
// session cut short there would, and saving it changes nothing that follows.
TEST(RecordingSoFar, ReadsAsTheSessionCutShortNowAndLeavesItGoingOn) {
    SessionRecorder live, cut;
    for (SessionRecorder* r : {&live, &cut}) {
        r->seedUsed(3.0);
        r->mouseRead(2, MouseState{-1, 0, 400, 90});
        r->keyTaken(4, "l", KeyUse::frame);
    }
    struct Case {
        int64_t framesStarted;
        const char* tail;  // what follows the events so far
    };
    for (const Case& c : {Case{5, ""}, Case{9, "at 8 buttons left\n"}}) {
        const std::string sofar = live.textSoFar(c.framesStarted);
        EXPECT_EQ(sofar, "seed 3\nat 2 mouse 400 90\nat 2 buttons left\nat 4 key l\n" + std::string(c.tail));
    }
    cut.finish(9, ExitKind::windowClosed);
    EXPECT_EQ(live.textSoFar(9), cut.text());

    // The session goes on as if nothing was saved.
    live.keyTaken(10, "m", KeyUse::frame);
    live.finish(12, ExitKind::windowClosed);
    EXPECT_EQ(live.text(), "seed 3\nat 2 mouse 400 90\nat 2 buttons left\nat 4 key l\nat 10 key m\nat 11 buttons left\n");
}

}  // namespace
