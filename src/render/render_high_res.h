// The high-res view's render: the view rendered again at `scale` (1..4) times the density,
// into a picture of its own (a fine column, step or row is one of this picture's):
// scale columns per screen column at 1/scale of the angle step, steps of 1/scale of the
// length out to the same furthest distance, rows scale times finer, shading by the true
// distance; the same maps, tile kinds, colours, targets, early exits and quirks.
//
// It reads the game's state and writes none of it: not lastSample, not hitTarget, not the
// target squares, not the frame-rate counters. At scale 1 its picture is, pixel for pixel,
// what renderView paints. Screen pixel (x, y) corresponds to the scale x scale block whose
// top-left corner is (x * scale, y * scale).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

constexpr int maxViewScale = 4;

class WorkerPool;

// The high-res view's picture and the finer tables it is marched with; HighResView
// (run/high_res_view.h) lays it under the frame buffer.
struct HighResRender {
    int scale = 1;
    int width = 320, height = 200;  // 320 * scale x 200 * scale
    // Colour indices, row by row; rows start on 64-byte boundaries.
    uint8_t* pixels = nullptr;

    // The finer tables, built once per scale (see makeHighResRender).
    std::vector<int32_t> heightScale;           // [step 0..131 * scale][height 0..127]
    std::vector<int32_t> sinSteps, cosSteps;    // by fine angle, angleFirst * scale onwards
    std::vector<int16_t> shade;                 // by fine step
    // Rebuilt when the exact offset tables change.
    std::vector<int32_t> floorBias, ceilingBias;  // by fine step
    int16_t biasSourceFloor = 0, biasSourceCeiling = 0;
    bool biasBuilt = false;

    std::unique_ptr<uint8_t[]> storage;
};

// A picture of 320 * scale x 200 * scale, all 0, with its tables. `scale` is 1..4.
std::unique_ptr<HighResRender> makeHighResRender(int scale);

// Renders the current view into `view`, exactly as renderView would at this moment (call
// it before renderView, or with the state renderView saw). With `pool` and scale > 1 the
// columns are shared among the pool's threads; the picture does not depend on it.
void renderHighResView(HighResRender& view, WorkerPool* pool = nullptr);
