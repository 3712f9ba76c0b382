#include "frontend/live/frame_pacer.h"

#include <algorithm>

namespace {
constexpr int64_t nanosPerSecond = 1000000000;
}

FramePacer::FramePacer(int fps) : fps_(std::max(0, fps)) {}

int64_t FramePacer::deadline(int64_t index) const {
    // Whole seconds apart so that long runs do not drift by the rounding of 1/fps.
    return anchor_ + (index / fps_) * nanosPerSecond + (index % fps_) * nanosPerSecond / fps_;
}

int64_t FramePacer::wakeTime(int64_t now) {
    if (fps_ == 0) return now;
    if (!anchored_) {
        anchored_ = true;
        anchor_ = now;
        index_ = 1;
        return now;
    }
    const int64_t due = deadline(index_);
    const int64_t period = nanosPerSecond / fps_;
    if (now > due + period) {
        anchor_ = now;
        index_ = 1;
        return now;
    }
    ++index_;
    return std::max(now, due);
}
