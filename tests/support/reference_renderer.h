// A plain, unoptimised column ray-march renderer, written step by step from the rules the
// game's renderer follows, through the shared terrain sampling and videoWrite. Tests compare
// the real renderView against it pixel for pixel; the benchmarks use its step count.
#pragma once
#include <cstdint>
#include <vector>

#include "game/altitude.h"
#include "game/variables.h"
#include "platform/screen.h"
#include "render/render_view.h"
#include "targets/targets.h"
#include "world/tables.h"
#include "world/terrain.h"

struct ReferenceRender {
    int32_t boxMinX[11] = {}, boxMaxX[11] = {}, boxMinY[11] = {}, boxMaxY[11] = {};
    int64_t raySteps = 0;
    // Rows painted outside 0..viewBottom[x] of their column; a correct march paints none.
    int64_t rowsOutsideView = 0;
    // 1 for every pixel this render wrote, whatever colour.
    std::vector<uint8_t> written = std::vector<uint8_t>(screenBytes);
    // Per drawn column, the painted runs as renderView reports them: the lowest row a
    // ceiling span reached (the whole column when the gap was filled) and one past the
    // last floor span. notDrawn in the columns this render skipped.
    static constexpr int16_t notDrawn = -32768;
    int16_t paintedTop[320], paintedBottom[320];
};

namespace reference_detail {
inline void paint(ReferenceRender& r, int x, int top, int bottom, int colour) {
    for (int y = top; y <= bottom; ++y) {
        if (y < 0 || y > viewBottom[x]) {
            ++r.rowsOutsideView;
            continue;
        }
        videoWrite(rowOffset[y] + x, colour);
        r.written[rowOffset[y] + x] = 1;
    }
}

inline int shade(int colour, int step) { return step > 60 ? colour + step - 60 : colour; }
}  // namespace reference_detail

// Draws one view from the current game state, as renderView does, except that the target
// squares go into the result instead of the shared box tables and the frame rate is not
// measured. Writes the frame buffer, lastSample and hitTarget.
inline ReferenceRender referenceRenderView() {
    using reference_detail::paint;
    using reference_detail::shade;
    ReferenceRender r;
    for (int c = 0; c < 320; ++c) r.paintedTop[c] = r.paintedBottom[c] = ReferenceRender::notDrawn;
    for (int t = 0; t <= targetCount; ++t) {
        r.boxMinX[t] = targets[t].x - 900;
        r.boxMaxX[t] = targets[t].x + 900;
        r.boxMinY[t] = targets[t].y - 900;
        r.boxMaxY[t] = targets[t].y + 900;
    }
    int x = 20;
    for (int angle = heading + 140; angle >= heading - 139; angle -= detailStep, x += detailStep) {
        int32_t rayX = posX, rayY = posY;
        int rayStep = 0;
        int bottomRow = viewBottom[x], topRow = 0, floorRow = viewBottom[x], ceilingRow = 0;
        const int stepX = sinStep(angle), stepY = cosStep(angle);
        int lowestCeiling = 0;
        for (;;) {
            rayX -= stepX;
            rayY -= stepY;
            rayStep += 1;
            ++r.raySteps;

            const MapCell cell = rayCell(rayX, rayY);
            if (sampleFloor(cell))
                floorRow = heightScale[rayStep][lastSample.floorHeight] + floorBias[rayStep] - eyeHeight;
            sampleCeiling(cell);
            ceilingRow = -eyeHeight - heightScale[rayStep][lastSample.ceilingHeight] - ceilingBias[rayStep];

            if (ceilingRow >= 0 && ceilingRow >= topRow) {
                if (ceilingRow > viewBottom[x]) ceilingRow = viewBottom[x];
                if (topRow < 0) topRow = 0;
                if (floorRow < ceilingRow) ceilingRow = floorRow;
                paint(r, x, topRow, ceilingRow, shade(lastSample.ceilingColour, rayStep));
                if (topRow <= ceilingRow && ceilingRow > lowestCeiling) lowestCeiling = ceilingRow;
                topRow = ceilingRow + 1;
            }
            if (floorRow < 0) floorRow = 0;
            if (bottomRow >= floorRow && viewBottom[x] > floorRow) {
                if (ceilingRow > floorRow) floorRow = ceilingRow;
                const int colour = shade(lastSample.floorColour, rayStep);
                bool targetSpan = false;
                for (int t = 0; t <= targetCount; ++t) {
                    if (r.boxMinX[t] < rayX && rayX < r.boxMaxX[t] && r.boxMinY[t] < rayY && rayY < r.boxMaxY[t]) {
                        hitTarget = static_cast<int16_t>(t);
                        targetSpan = true;
                    }
                }
                paint(r, x, floorRow, bottomRow, targetSpan ? 255 : colour);
                bottomRow = floorRow - 1;
            }
            if (rayStep > 130 || topRow > bottomRow || rayX > 1572000 || rayX < 65535 || rayY > 1572000 ||
                rayY < 65535)
                break;
        }
        const bool fill = bottomRow > 0 && topRow < bottomRow;
        if (fill) paint(r, x, topRow, bottomRow, 85);
        videoWrite(x, 0);
        r.written[x] = 1;
        r.paintedTop[x] = static_cast<int16_t>(fill ? viewBottom[x] : lowestCeiling);
        r.paintedBottom[x] = static_cast<int16_t>(bottomRow + 1);
    }
    return r;
}
