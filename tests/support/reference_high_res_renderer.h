// The high-res view by the plain march of reference_renderer.h at K times the
// density: one fine column after another, each carrying the sample the one before it left,
// every span painted row by row, the distance tables worked out here from their rules
// rather than read from the view. Only the angle steps come from the view (their own test
// checks them). Tests compare renderHighResView against it at every scale. Leaves lastSample
// as it found it, and every other game variable untouched.
#pragma once
#include <cmath>
#include <cstdint>

#include "game/altitude.h"
#include "game/variables.h"
#include "render/render_view.h"
#include "render/render_high_res.h"
#include "targets/targets.h"
#include "world/tables.h"
#include "world/terrain.h"

inline void referenceRenderHighResView(HighResRender& v) {
    const int k = v.scale;
    const TerrainSample sampleBefore = lastSample;
    int32_t boxMinX[11], boxMaxX[11], boxMinY[11], boxMaxY[11];
    for (int t = 0; t <= targetCount; ++t) {
        boxMinX[t] = targets[t].x - 900;
        boxMaxX[t] = targets[t].x + 900;
        boxMinY[t] = targets[t].y - 900;
        boxMaxY[t] = targets[t].y + 900;
    }
    // Fine step s lies at distance s / K exact steps.
    const int floorN = floorBias[1] - 90, ceilingN = ceilingBias[1] + 110;
    auto rowsOf = [&](int s, int h) { return static_cast<int>(-std::nearbyint(80.0 * h * k * k / s)); };
    auto shade = [&](int colour, int s) {
        return s > 60 * k ? colour + static_cast<int>(std::nearbyint(static_cast<double>(s - 60 * k) / k)) : colour;
    };
    auto paint = [&](int x, int view, int top, int bottom, int colour) {
        for (int y = top; y <= bottom; ++y)
            if (y >= 0 && y <= view) v.pixels[static_cast<size_t>(y) * v.width + x] = static_cast<uint8_t>(colour);
    };

    for (int x = 20 * k; x < 300 * k; ++x) {
        const int screenX = x / k;
        if ((screenX - 20) % detailStep != 0) continue;
        const int view = viewBottom[screenX] * k + k - 1;
        const int angle = (heading + 160) * k - x;
        const int32_t stepX = v.sinSteps[angle - angleFirst * k], stepY = v.cosSteps[angle - angleFirst * k];
        int32_t rayX = posX, rayY = posY;
        int bottomRow = view, topRow = 0, floorRow = view, ceilingRow = 0;
        for (int s = 1;; ++s) {
            rayX -= stepX;
            rayY -= stepY;
            const MapCell cell = rayCell(rayX, rayY);
            if (sampleFloor(cell))
                floorRow = rowsOf(s, lastSample.floorHeight) + floorN * k * k / s + 90 * k - eyeHeight * k;
            sampleCeiling(cell);
            ceilingRow = -eyeHeight * k - rowsOf(s, lastSample.ceilingHeight) - (ceilingN * k * k / s - 110 * k);

            if (ceilingRow >= 0 && ceilingRow >= topRow) {
                if (ceilingRow > view) ceilingRow = view;
                if (topRow < 0) topRow = 0;
                if (floorRow < ceilingRow) ceilingRow = floorRow;
                paint(x, view, topRow, ceilingRow, shade(lastSample.ceilingColour, s));
                topRow = ceilingRow + 1;
            }
            if (floorRow < 0) floorRow = 0;
            if (bottomRow >= floorRow && view > floorRow) {
                if (ceilingRow > floorRow) floorRow = ceilingRow;
                int colour = shade(lastSample.floorColour, s);
                for (int t = 0; t <= targetCount; ++t)
                    if (boxMinX[t] < rayX && rayX < boxMaxX[t] && boxMinY[t] < rayY && rayY < boxMaxY[t]) colour = 255;
                paint(x, view, floorRow, bottomRow, colour);
                bottomRow = floorRow - 1;
            }
            if (s >= 131 * k || topRow > bottomRow || rayX > 1572000 || rayX < 65535 || rayY > 1572000 ||
                rayY < 65535)
                break;
        }
        if (bottomRow > 0 && topRow < bottomRow) paint(x, view, topRow, bottomRow, 85);
        // The top screen row of a drawn column is black: its whole block here.
        paint(x, view, 0, k - 1, 0);
    }
    lastSample = sampleBefore;
}
