// The picture a player sees at --view-scale K: 320K x 200K colour indices, shown through
// the game's colour table. Where a screen pixel still holds what the view renderer last
// painted there, its K x K block of the high-res view; everywhere else (panel,
// text, tracer lines, boxes, anything drawn over the view) the exact pixel, K x K times.
// The game is not touched: its frame buffer, state and outputs are the same for every K.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/render_high_res.h"
#include "render/worker_pool.h"
#include "system/cores.h"

class HighResView {
public:
    // `scale` 2..4. Turns the frame buffer's ownership tracking on for its lifetime (one
    // HighResView at a time).
    explicit HighResView(int scale, int threads = usefulThreads(8));
    ~HighResView();
    HighResView(const HighResView&) = delete;
    HighResView& operator=(const HighResView&) = delete;

    int scale() const { return render_->scale; }
    int width() const { return render_->width; }
    int height() const { return render_->height; }

    // The host's two render hooks: render the high-res view from the state the
    // exact render is about to see; then claim the pixels that render painted.
    void renderStarts();
    void rendered();

    // The picture as it stands now, width() x height() indices.
    const uint8_t* picture();
    // What the march painted, before the composite: for tests.
    const HighResRender& highResRender() const { return *render_; }

private:
    std::unique_ptr<HighResRender> render_;
    WorkerPool pool_;
    std::vector<uint8_t> owned_;
    std::vector<uint8_t> picture_;
    std::vector<uint8_t> wideRow_;
};

// What the player sees as an indexed PNG: the composite with a view, else the screen.
std::string viewPng(HighResView* view);
