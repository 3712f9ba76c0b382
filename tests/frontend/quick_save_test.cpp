// The window's quick save (F5) and quick load (F9): the frontend's, never the game's. A
// load goes back to the saved frame exactly, and the recording goes back with it, so the
// session the player kept replays headless to the same state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/json_reader.h"
#include "../support/program_run.h"
#include "../support/state_compare.h"
#include "platform/pointer.h"
#include "run/session_recorder.h"

namespace fs = std::filesystem;

namespace {

using testrun::Outcome;
using testrun::readFile;

// Every window test here goes the same way: runWindow gets the program's arguments and a script of
// input events by frame, and the checks read the notices, the recording and the state dump left in
// dir.
class QuickSave : public testrun::ProgramTest {
protected:
    QuickSave() : ProgramTest("quick-save") { how.timeLimit = 120; }
};

TEST_F(QuickSave, ALoadGoesBackToTheSaveAndTheRecordingReplaysTheKeptSession) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    // The save is made at frame 10 and loaded at 25, so the turn and the key at frame 14 lie in
    // the stretch that is thrown away. The motion at frame 0 comes before the save and must
    // survive.
    const Outcome live = runWindow({"--seed", "9", "--fps", "0", "--scale", "1", "--record", "rec.txt",
                                    "--dump-state", "live.json"},
                                   "at 0 focus\n"
                                   "at 0 motion 0 -300\n"  // full speed ahead
                                   "at 10 key F5\n"
                                   "at 14 motion 200 0\n"  // a turn, undone by the load
                                   "at 14 text m\n"        // the radar off, undone too
                                   "at 25 key F9\n"
                                   "at 40 key Escape\n");
    ASSERT_EQ(live.status, 0) << live.err;
    // Notices go to standard error: standard output keeps only the game's own text.
    EXPECT_EQ(live.err, "caveflyer: quick save at frame 10\ncaveflyer: quick load of frame 10\n");
    EXPECT_EQ(live.out.find("quick"), std::string::npos) << live.out;

    const std::string rec = readFile(dir / "rec.txt");
    // The key was taken at frame 14, after the save, so only cutting the recording back at the
    // load can remove it. F5 and F9 differ: they must never be recorded at all.
    EXPECT_EQ(rec.find("key m"), std::string::npos) << rec;
    EXPECT_EQ(rec.find("f5"), std::string::npos) << rec;
    EXPECT_EQ(rec.find("f9"), std::string::npos) << rec;
    // Clock readings differ from run to run, so they are taken out before any comparison.
    const testjson::Value a = testjson::withoutClock(testjson::parse(readFile(dir / "live.json")));
    // One "m" switches the radar off. A 1 here means that press was undone in the game's state
    // too, not only in the recording.
    EXPECT_EQ(a["radarOn"].number, 1);
    EXPECT_EQ(a["exit"].text, "esc");

    // The replay has only rec.txt to go by: if the recording and the loaded state had gone back to
    // different points, the two dumps would differ.
    const Outcome replay = run({"--headless", "--script", "rec.txt", "--dump-state", "replay.json"});
    ASSERT_EQ(replay.status, 0) << replay.err;
    const testjson::Value b = testjson::withoutClock(testjson::parse(readFile(dir / "replay.json")));
    std::string diff;
    EXPECT_TRUE(testjson::sameJson(a, b, "", diff)) << "first difference at " << diff << "\n" << rec;
}

TEST_F(QuickSave, ALoadWithoutASaveAndKeysInAReplayChangeNothing) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    // This run is also the baseline for the replay below. Both stop after 20 frames, so their
    // dumps describe the same moment.
    const Outcome plain = runWindow({"--seed", "4", "--fps", "0", "--scale", "1", "--record", "rec.txt",
                                     "--dump-state", "live.json", "--frames", "20"},
                                    "at 0 focus\nat 0 motion 0 -300\nat 5 key F9\n");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find("quick load"), std::string::npos) << plain.out;
    // Said, not silently dropped.
    EXPECT_EQ(plain.err, "caveflyer: no quick save to load yet; quick save first\n");
    // Here the input comes from the recording, and F5 and F9 are pressed on top of it. Neither may
    // act or print a notice, so both output streams are searched.
    const Outcome replayed = runWindow({"--replay", "rec.txt", "--fps", "0", "--scale", "1", "--dump-state",
                                        "again.json", "--frames", "20"},
                                       "at 2 key F5\nat 8 key F9\n");
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out.find("quick"), std::string::npos) << replayed.out;
    EXPECT_EQ(replayed.err.find("quick"), std::string::npos) << replayed.err;
    const testjson::Value a = testjson::withoutClock(testjson::parse(readFile(dir / "live.json")));
    const testjson::Value b = testjson::withoutClock(testjson::parse(readFile(dir / "again.json")));
    std::string diff;
    EXPECT_TRUE(testjson::sameJson(a, b, "", diff)) << "first difference at " << diff;
}

TEST_F(QuickSave, ASaveAndALoadInOneFrameAreBothDoneInTheOrderPressed) {
    if (!hasWindow()) GTEST_SKIP() << "this build has no window frontend";
    // Frame 10: a save, then a load of it. Frame 20: a load of frame 10's save, then a new
    // save where that load went back to.
    const Outcome live = runWindow({"--seed", "9", "--fps", "0", "--scale", "1", "--dump-state", "live.json"},
                                   "at 0 focus\n"
                                   "at 0 motion 0 -300\n"
                                   "at 10 key F5\nat 10 key F9\n"
                                   "at 20 key F9\nat 20 key F5\n"
                                   "at 30 key F9\n"
                                   "at 40 key Escape\n");
    ASSERT_EQ(live.status, 0) << live.err;
    // The notices prove the order. With frame 10's keys swapped, the load would come first and
    // find no save; with frame 20's swapped, the save would report frame 20. The last load says 10
    // because the second save was made after going back there.
    EXPECT_EQ(live.err,
              "caveflyer: quick save at frame 10\ncaveflyer: quick load of frame 10\n"
              "caveflyer: quick load of frame 10\ncaveflyer: quick save at frame 10\n"
              "caveflyer: quick load of frame 10\n");
}

TEST(QuickSaveRecording, ARewindCutsTheStreamBackToTheMark) {
    // The process id keeps test runs going on at the same time from writing to one another's file.
    const fs::path path = fs::temp_directory_path() / ("caveflyer-rewind-" + std::to_string(getpid()) + ".txt");
    {
        SessionRecorder r;
        // An empty string means the stream was opened; without it the file checks below would mean
        // nothing.
        ASSERT_EQ(r.streamTo(path.string()), "");
        r.seedUsed(5);
        r.frameFinished(-1);
        r.mouseRead(0, MouseState{0, 0, 320, 0});
        r.frameFinished(0);
        // The mark is taken once frame 0 is finished, so the seed and the first mouse line stay,
        // while the move to 500, the key and frames 1 and 2 go.
        const SessionRecorder::Mark mark = r.mark();
        r.mouseRead(1, MouseState{0, 0, 500, 0});
        r.keyTaken(1, "m", KeyUse::frame);
        r.frameFinished(1);
        r.frameFinished(2);
        r.rewind(mark);
        // Frame 1 is now recorded a second time. The pointer is at 320 again, as at the mark, so
        // only the button counts as a change; a recorder still comparing with 500 would add a
        // mouse line.
        r.mouseRead(1, MouseState{-1, 0, 320, 0});
        r.frameFinished(1);
        const std::string kept = "seed 5\nat 0 mouse 320 0\nat 1 buttons left\n";
        // The file is read while the recorder is still open, so the cut must already have reached
        // it, and the text held in memory must agree.
        EXPECT_EQ(readFile(path), kept);
        EXPECT_EQ(r.text(), kept);
    }
    fs::remove(path);
}

}  // namespace
