// The window's test hook apart from any window system: the events of a test events file
// (CAVEFLYER_TEST_EVENTS=FILE, see test_events.h), handed out at the frames they fall due,
// the last picture the window showed, kept for CAVEFLYER_TEST_OUTPUT_SHOT=FILE, and the
// name of the renderer the window took, for CAVEFLYER_TEST_RENDERER=FILE.
//
// The window calls it at defined points: frameStarting when a frame starts (its events fall
// due), injectNext when the game waits for a key and the window's queue is empty (the next
// frame's events fall due at once), and nextDue when its own queue is empty (the next due
// event, one at a time, which the window pushes into its queue as the window system would
// have). Without a file, the driver is inactive and every call does nothing.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "frontend/live/test_events.h"

class TestDriver {
public:
    TestDriver() = default;
    // `events` in the order of their frames; `shotPath` empty for no output shot,
    // `rendererPath` for no word of the renderer.
    explicit TestDriver(std::vector<TestEvent> events, std::string shotPath = {}, std::string rendererPath = {});

    // The driver the environment asks for: CAVEFLYER_TEST_EVENTS and, with it,
    // CAVEFLYER_TEST_OUTPUT_SHOT and CAVEFLYER_TEST_RENDERER. False, with `error` set, when the file cannot be read or
    // parsed ("FILE: line N: ...").
    static bool fromEnvironment(TestDriver& driver, std::string& error);

    bool active() const { return !events_.empty(); }
    const std::vector<TestEvent>& events() const { return events_; }

    // The events of every frame up to `frame` fall due.
    void frameStarting(int64_t frame);
    // The events of the next frame that has any fall due; false when none is left.
    bool injectNext();
    // The next due event not yet handed out, as its index in events(); none when nothing
    // is due.
    std::optional<size_t> nextDue();

    // Whether the window should keep what it shows, and where it goes: a buffer of
    // width x height RGB pixels, row by row, for the window to fill each time it shows a
    // picture.
    bool wantsShot() const { return !shotPath_.empty(); }
    uint8_t* shotBuffer(int width, int height);
    // Writes the last kept picture as a binary PPM file, if one was asked for and kept.
    void writeShot() const;
    // Writes the name of the renderer the window took, a line, if it was asked for.
    void reportRenderer(const std::string& name) const;

private:
    std::vector<TestEvent> events_;
    size_t next_ = 0;          // events_[next_] is the next one not yet due
    std::deque<size_t> due_;   // due, not yet handed out
    std::string shotPath_;
    std::vector<uint8_t> shot_;
    int shotW_ = 0, shotH_ = 0;
    std::string rendererPath_;
};
