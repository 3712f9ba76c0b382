// The headless rules of play, shared by every frontend that plays a script: a virtual
// clock, the script's input delivered at its frames, and the run's end.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "system/terminal.h"
#include "platform/host.h"
#include "run/high_res_view.h"
#include "formats/script.h"

class HeadlessHost : public Host {
public:
    // `frameLimit`: the run ends at the start of that frame. Without it the run ends at
    // the start of the frame after the script's last event. A stop signal ends it at the
    // start of the next frame.
    // The events are taken from `feed` as the run reaches them.
    HeadlessHost(ScriptFeed feed, std::optional<int64_t> frameLimit, std::optional<double> seed, bool mouse);
    HeadlessHost(Script script, std::optional<int64_t> frameLimit, std::optional<double> seed, bool mouse)
        : HeadlessHost(feedOf(std::move(script)), frameLimit, seed, mouse) {}

    bool mousePresent() override { return mouse_; }
    double seedValue(double clockReading) override { return seed_ ? *seed_ : clockReading; }
    // Starts at midnight and advances 1/30 s per render, wrapping after a day as a
    // real clock does. It reads the render count the game keeps, so a restored save
    // state brings its clock back with it.
    float clockSeconds() override;
    void frameStart(int64_t frame) override;
    // Types the script's next key or line at once, whatever its frame; ends the run if
    // there is none.
    void waitInput() override;
    bool textShowsColour() override { return terminalShowsColour(); }
    void viewRenderStarts() override {
        if (view_) view_->renderStarts();
    }
    void viewRendered() override {
        if (view_) view_->rendered();
    }

    // Renders the view at `scale` too (1: not at all), for --view-screenshot.
    void showView(int scale) { view_ = scale > 1 ? std::make_unique<HighResView>(scale) : nullptr; }
    HighResView* view() { return view_.get(); }

    // frameStart's two halves, for a frontend that hands over input frame by frame
    // (the Python module): the end of the run at `frame` (may end the program), then the
    // events due by it. `queue` adds an event after the script's (frames never decreasing).
    void endIfDue(int64_t frame);
    void deliverDue(int64_t frame);
    void queue(ScriptEvent event);

private:
    void deliver(const ScriptEvent& event);
    // Takes the feed's next event into pending_; false when it has no more.
    bool readAhead();

    std::unique_ptr<ScriptEvents> feed_;
    // Taken from the feed and not yet delivered: those up to the current frame, and those
    // a wait for a key skipped over.
    std::deque<ScriptEvent> pending_;
    std::optional<int64_t> frameLimit_;
    int64_t lastEventFrame_ = -1;
    std::optional<double> seed_;
    bool mouse_;
    std::unique_ptr<HighResView> view_;
};
