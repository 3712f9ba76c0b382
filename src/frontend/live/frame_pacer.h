// Frame pacing: when each render may be shown so that frames come at a steady rate.
#pragma once
#include <cstdint>

class FramePacer {
public:
    // `fps` 0: no cap, every frame goes at once.
    explicit FramePacer(int fps);

    // Called once per frame with the time now, in nanoseconds of a steady clock; returns
    // the moment to show this frame (now when it need not wait). Deadlines follow one
    // another by exactly 1/fps s from an anchor; a frame late by more than a whole period
    // re-anchors at now instead of rushing the missed frames out.
    int64_t wakeTime(int64_t now);

    // Forget the rhythm, e.g. after the game waited for a key: the next frame anchors it.
    void reset() { anchored_ = false; }

private:
    int64_t deadline(int64_t index) const;

    int fps_;
    bool anchored_ = false;
    int64_t anchor_ = 0;
    int64_t index_ = 0;  // the next frame's deadline is deadline(index_)
};
