#include "render/render_view.h"

#include <algorithm>
#include <cassert>

#include "game/altitude.h"
#include "game/frame_loop.h"
#include "game/variables.h"
#include "platform/screen.h"
#include "targets/targets.h"
#include "world/height_maps.h"
#include "world/oriented_maps.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "world/tile_map.h"

int32_t boxMinX[11], boxMaxX[11], boxMinY[11], boxMaxY[11];
int16_t hitTarget = 0;

namespace {
inline void paintSpan(int x, int top, int bottom, uint8_t colour) {
    assert(top >= 0 || top > bottom);
    assert(bottom < screenHeight);
    if (top > bottom) return;
    uint8_t* p = frameBuffer + rowOffset[top] + x;
    int rows = bottom - top + 1;
    for (; rows >= 4; rows -= 4, p += 4 * screenWidth) {
        p[0] = colour;
        p[screenWidth] = colour;
        p[2 * screenWidth] = colour;
        p[3 * screenWidth] = colour;
    }
    for (; rows > 0; --rows, p += screenWidth) *p = colour;
}

// The first step k >= 1 at which p - k * s leaves [low, high]; past 131 means never.
int firstStepOutside(int32_t p, int32_t s, int32_t low, int32_t high) {
    const int32_t next = p - s;
    if (next < low || next > high) return 1;
    if (s > 0) return (next - low) / s + 2;
    if (s < 0) return (high - next) / -s + 2;
    return 1000;
}

// Steps until a coordinate whose position inside its tile is `inside` (0..65535)
// crosses into the next tile when it moves by -s per step.
int stepsInTile(uint32_t inside, int32_t s) {
    if (s > 0) return static_cast<int>(inside / static_cast<uint32_t>(s)) + 1;
    if (s < 0) return static_cast<int>((65535u - inside) / static_cast<uint32_t>(-s)) + 1;
    return 1000;
}

// Per render, per ray step: what the rows and the shading take from the distance alone.
struct StepInfo {
    const int16_t* scale;  // heightScale row of this distance
    int floorBase;         // floorBias - eyeHeight
    int ceilingBase;       // -eyeHeight - ceilingBias
    int shadeAdd;          // distance shading
};
StepInfo stepInfo[132];
// texelIndex[b] * 128, the row part of a texel's offset inside a 128 x 128 map.
int texelRow[256];

void renderColumn(int x, int angle) {
    const int32_t stepX = sinStep(angle), stepY = cosStep(angle);
    // The march ends after step 131 or after the first step outside the area; both are
    // known before the first step because the ray moves in a straight line.
    const int lastStep = std::min({131, firstStepOutside(posX, stepX, 65535, 1572000),
                                   firstStepOutside(posY, stepY, 65535, 1572000)});
    // Only targets whose squares the ray's sample points can reach need the per-span test.
    int32_t nearTargets[11];
    int nearCount = 0;
    {
        const int32_t endX = posX - lastStep * stepX, endY = posY - lastStep * stepY;
        const int32_t lowX = std::min(posX, endX), highX = std::max(posX, endX);
        const int32_t lowY = std::min(posY, endY), highY = std::max(posY, endY);
        for (int t = 0; t <= targetCount; ++t)
            if (boxMinX[t] < highX && lowX < boxMaxX[t] && boxMinY[t] < highY && lowY < boxMaxY[t])
                nearTargets[nearCount++] = t;
    }
    const int view = viewBottom[x];
    int32_t rayX = posX, rayY = posY;
    int rayStep = 0;
    int bottomRow = view, topRow = 0, floorRow = view, ceilingRow = 0;
    int floorHeight = lastSample.floorHeight, ceilingHeight = lastSample.ceilingHeight;
    // Colours are read only where a span is painted; these remember where the last floor
    // colour came from, so the shared sample can be completed when the column ends.
    const int16_t* floorColourMap = nullptr;
    int floorTexel = 0, texel = 0;

    // A ray crosses a tile in fifty steps or more: the kinds are looked up on entering a
    // tile, and the step at which it leaves the tile is worked out then.
    int nextTileStep = 1;
    const uint8_t* floorHeights = nullptr;
    const int16_t* floorColours = nullptr;
    const uint8_t* ceilingHeights = nullptr;
    for (;;) {
        rayX -= stepX;
        rayY -= stepY;
        ++rayStep;
        const StepInfo& info = stepInfo[rayStep];

        const uint32_t ux = static_cast<uint32_t>(rayX), uy = static_cast<uint32_t>(rayY);
        if (rayStep == nextTileStep) {
            const int row = (uy >> 16) & 255, column = (ux >> 16) & 255;
            const int floorKind = floorTiles[row][column];
            floorHeights = static_cast<unsigned>(floorKind) <= 9u ? kindHeights[floorKind] : nullptr;
            floorColours = floorKind == 9 ? &blockMap[0][0] : &bumpMap[0][0];
            const int ceilingKind = ceilingTiles[row][column];
            ceilingHeights = static_cast<unsigned>(ceilingKind) <= 9u ? kindHeights[ceilingKind] : nullptr;
            nextTileStep = rayStep + std::min(stepsInTile(ux & 0xFFFF, stepX), stepsInTile(uy & 0xFFFF, stepY));
        }
        texel = texelRow[(uy >> 8) & 255] + texelIndex[(ux >> 8) & 255];

        if (floorHeights) {
            floorHeight = floorHeights[texel];
            floorColourMap = floorColours;
            floorTexel = texel;
            floorRow = info.scale[floorHeight] + info.floorBase;
        }
        if (ceilingHeights) ceilingHeight = ceilingHeights[texel];
        ceilingRow = info.ceilingBase - info.scale[ceilingHeight];

        if (ceilingRow >= 0 && ceilingRow >= topRow) {
            if (ceilingRow > view) ceilingRow = view;
            if (topRow < 0) topRow = 0;
            if (floorRow < ceilingRow) ceilingRow = floorRow;
            paintSpan(x, topRow, ceilingRow, static_cast<uint8_t>((&bumpMap[0][0])[texel] + info.shadeAdd));
            topRow = ceilingRow + 1;
        }
        if (floorRow < 0) floorRow = 0;
        if (bottomRow >= floorRow && view > floorRow) {
            if (ceilingRow > floorRow) floorRow = ceilingRow;
            const int floorColour = floorColourMap ? floorColourMap[floorTexel] : lastSample.floorColour;
            int colour = floorColour + info.shadeAdd;
            for (int i = 0; i < nearCount; ++i) {
                const int t = nearTargets[i];
                if (boxMinX[t] < rayX && rayX < boxMaxX[t] && boxMinY[t] < rayY && rayY < boxMaxY[t]) {
                    hitTarget = static_cast<int16_t>(t);
                    colour = 255;
                }
            }
            paintSpan(x, floorRow, bottomRow, static_cast<uint8_t>(colour));
            bottomRow = floorRow - 1;
        }
        if (rayStep >= lastStep || topRow > bottomRow) break;
    }
    lastSample.floorHeight = static_cast<int16_t>(floorHeight);
    if (floorColourMap) lastSample.floorColour = floorColourMap[floorTexel];
    lastSample.ceilingHeight = static_cast<int16_t>(ceilingHeight);
    lastSample.ceilingColour = (&bumpMap[0][0])[texel];
    if (bottomRow > 0 && topRow < bottomRow) paintSpan(x, topRow, bottomRow, 85);
    frameBuffer[x] = 0;
}
}  // namespace

void renderView() {
    measureFrameRate();
    for (int t = 0; t <= targetCount; ++t) {
        boxMinX[t] = targets[t].x - 900;
        boxMaxX[t] = targets[t].x + 900;
        boxMinY[t] = targets[t].y - 900;
        boxMaxY[t] = targets[t].y + 900;
    }
    for (int d = 1; d <= 131; ++d)
        stepInfo[d] = StepInfo{heightScale[d], floorBias[d] - eyeHeight, -eyeHeight - ceilingBias[d], d > 60 ? d - 60 : 0};
    for (int b = 0; b < 256; ++b) texelRow[b] = texelIndex[b] * 128;
    const int lastAngle = heading - 139;
    for (int x = 20, angle = heading + 140; angle >= lastAngle; x += detailStep, angle -= detailStep)
        renderColumn(x, angle);
}
