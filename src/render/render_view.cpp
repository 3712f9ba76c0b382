#include "render/render_view.h"

#include <algorithm>
#include <cassert>

#include "game/altitude.h"
#include "game/frame_loop.h"
#include "game/variables.h"
#include "platform/host.h"
#include "platform/screen.h"
#include "targets/targets.h"
#include "world/height_maps.h"
#include "world/oriented_maps.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "world/tile_map.h"

int32_t boxMinX[11], boxMaxX[11], boxMinY[11], boxMaxY[11];
int16_t hitTarget = 0;
int16_t viewPaintedTop[320], viewPaintedBottom[320];

namespace {
inline void paintSpan(uint8_t* column, int top, int bottom, uint8_t colour) {
    assert(top >= 0 || top > bottom);
    assert(bottom < screenHeight);
    if (top > bottom) return;
    uint8_t* p = column + rowOffset[top];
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

// What one column's march carries from tile to tile.
struct ColumnState {
    int x, view;
    int32_t rayX, rayY;
    int32_t stepX, stepY;
    int topRow, bottomRow, floorRow;
    int paintedTop;  // the lowest row a ceiling span reached: topRow can move back up
    int floorHeight, ceilingHeight;
    const int16_t* floorColourMap;  // where the last floor colour comes from
    int floorTexel;
    int texel;  // of the last step
    int nearCount;
    int32_t nearTargets[11];
};

inline int texelAt(uint32_t ux, uint32_t uy) { return texelRowOffset[(uy >> 8) & 255] + texelIndex[(ux >> 8) & 255]; }

// Steps `first`..`last` of a column, all inside one tile whose floor and ceiling kinds
// are fixed; specialised on whether each kind has a surface, so the common case of
// both carries no tests for it. Returns whether the column is full.
template <bool hasFloor, bool hasCeiling>
bool marchTile(ColumnState& c, int first, int last, const uint8_t* floorHeights, const int16_t* floorColours,
               const uint8_t* ceilingHeights) {
    uint8_t* const column = frameBuffer + c.x;
    const int view = c.view;
    const int32_t stepX = c.stepX, stepY = c.stepY;
    int32_t rayX = c.rayX, rayY = c.rayY;
    int topRow = c.topRow, bottomRow = c.bottomRow, floorRow = c.floorRow;
    int paintedTop = c.paintedTop;
    int floorHeight = c.floorHeight, ceilingHeight = c.ceilingHeight;
    int texel = c.texel;
    bool full = false;
    int step = first;
    for (;; ++step) {
        rayX -= stepX;
        rayY -= stepY;
        const StepInfo& info = stepInfo[step];
        texel = texelAt(static_cast<uint32_t>(rayX), static_cast<uint32_t>(rayY));
        if constexpr (hasFloor) {
            floorHeight = floorHeights[texel];
            floorRow = info.scale[floorHeight] + info.floorBase;
        }
        if constexpr (hasCeiling) ceilingHeight = ceilingHeights[texel];
        int ceilingRow = info.ceilingBase - info.scale[ceilingHeight];

        if (ceilingRow >= 0 && ceilingRow >= topRow) {
            if (ceilingRow > view) ceilingRow = view;
            if (topRow < 0) topRow = 0;
            if (floorRow < ceilingRow) ceilingRow = floorRow;
            paintSpan(column, topRow, ceilingRow, static_cast<uint8_t>((&bumpMap[0][0])[texel] + info.shadeAdd));
            topRow = ceilingRow + 1;
            paintedTop = std::max(paintedTop, ceilingRow);
        }
        if (floorRow < 0) floorRow = 0;
        if (bottomRow >= floorRow && view > floorRow) {
            if (ceilingRow > floorRow) floorRow = ceilingRow;
            int colour;
            if constexpr (hasFloor)
                colour = floorColours[texel];
            else
                colour = c.floorColourMap ? c.floorColourMap[c.floorTexel] : lastSample.floorColour;
            colour += info.shadeAdd;
            for (int i = 0; i < c.nearCount; ++i) {
                const int t = c.nearTargets[i];
                if (boxMinX[t] < rayX && rayX < boxMaxX[t] && boxMinY[t] < rayY && rayY < boxMaxY[t]) {
                    hitTarget = static_cast<int16_t>(t);
                    colour = 255;
                }
            }
            paintSpan(column, floorRow, bottomRow, static_cast<uint8_t>(colour));
            bottomRow = floorRow - 1;
        }
        if (topRow > bottomRow) {
            full = true;
            break;
        }
        if (step == last) break;
    }
    c.rayX = rayX;
    c.rayY = rayY;
    c.topRow = topRow;
    c.bottomRow = bottomRow;
    c.floorRow = floorRow;
    c.paintedTop = paintedTop;
    c.floorHeight = floorHeight;
    c.ceilingHeight = ceilingHeight;
    c.texel = texel;
    if constexpr (hasFloor) {
        c.floorColourMap = floorColours;
        c.floorTexel = texel;
    }
    return full;
}

void renderColumn(int x, int angle) {
    ColumnState c;
    c.x = x;
    c.view = viewBottom[x];
    c.stepX = sinStep(angle);
    c.stepY = cosStep(angle);
    // The march ends after step 131 or after the first step outside the area; both are
    // known before the first step because the ray moves in a straight line.
    const int lastStep = std::min({131, firstStepOutside(posX, c.stepX, 65535, 1572000),
                                   firstStepOutside(posY, c.stepY, 65535, 1572000)});
    // Only targets whose squares the ray's sample points can reach need the per-span test.
    c.nearCount = 0;
    {
        const int32_t endX = posX - lastStep * c.stepX, endY = posY - lastStep * c.stepY;
        const int32_t lowX = std::min(posX, endX), highX = std::max(posX, endX);
        const int32_t lowY = std::min(posY, endY), highY = std::max(posY, endY);
        for (int t = 0; t <= targetCount; ++t)
            if (boxMinX[t] < highX && lowX < boxMaxX[t] && boxMinY[t] < highY && lowY < boxMaxY[t])
                c.nearTargets[c.nearCount++] = t;
    }
    c.rayX = posX;
    c.rayY = posY;
    c.topRow = 0;
    c.bottomRow = c.view;
    c.floorRow = c.view;
    c.paintedTop = 0;
    c.floorHeight = lastSample.floorHeight;
    c.ceilingHeight = lastSample.ceilingHeight;
    c.floorColourMap = nullptr;
    c.floorTexel = 0;
    c.texel = 0;

    // A ray crosses a tile in fifty steps or more: the kinds are looked up once per tile.
    for (int first = 1; first <= lastStep;) {
        const uint32_t ux = static_cast<uint32_t>(c.rayX - c.stepX), uy = static_cast<uint32_t>(c.rayY - c.stepY);
        const int row = (uy >> 16) & 255, column = (ux >> 16) & 255;
        const int last = std::min(lastStep, first - 1 + std::min(stepsInTile(ux & 0xFFFF, c.stepX),
                                                                 stepsInTile(uy & 0xFFFF, c.stepY)));
        const int floorKind = floorTiles[row][column], ceilingKind = ceilingTiles[row][column];
        const uint8_t* floorHeights = static_cast<unsigned>(floorKind) <= 9u ? kindHeights[floorKind] : nullptr;
        const int16_t* floorColours = floorKind == 9 ? &blockMap[0][0] : &bumpMap[0][0];
        const uint8_t* ceilingHeights =
            static_cast<unsigned>(ceilingKind) <= 9u ? kindHeights[ceilingKind] : nullptr;
        bool full;
        if (floorHeights && ceilingHeights)
            full = marchTile<true, true>(c, first, last, floorHeights, floorColours, ceilingHeights);
        else if (floorHeights)
            full = marchTile<true, false>(c, first, last, floorHeights, floorColours, nullptr);
        else if (ceilingHeights)
            full = marchTile<false, true>(c, first, last, nullptr, nullptr, ceilingHeights);
        else
            full = marchTile<false, false>(c, first, last, nullptr, nullptr, nullptr);
        if (full) break;
        first = last + 1;
    }
    lastSample.floorHeight = static_cast<int16_t>(c.floorHeight);
    if (c.floorColourMap) lastSample.floorColour = c.floorColourMap[c.floorTexel];
    lastSample.ceilingHeight = static_cast<int16_t>(c.ceilingHeight);
    lastSample.ceilingColour = (&bumpMap[0][0])[c.texel];
    const bool fill = c.bottomRow > 0 && c.topRow < c.bottomRow;
    if (fill) paintSpan(frameBuffer + x, c.topRow, c.bottomRow, 85);
    frameBuffer[x] = 0;
    viewPaintedTop[x] = static_cast<int16_t>(fill ? c.view : c.paintedTop);
    viewPaintedBottom[x] = static_cast<int16_t>(c.bottomRow + 1);
}
}  // namespace

void renderView() {
    host().viewRenderStarts();
    measureFrameRate();
    for (int t = 0; t <= targetCount; ++t) {
        boxMinX[t] = targets[t].x - 900;
        boxMaxX[t] = targets[t].x + 900;
        boxMinY[t] = targets[t].y - 900;
        boxMaxY[t] = targets[t].y + 900;
    }
    for (int d = 1; d <= 131; ++d)
        stepInfo[d] = StepInfo{heightScale[d], floorBias[d] - eyeHeight, -eyeHeight - ceilingBias[d], d > 60 ? d - 60 : 0};
    const int lastAngle = heading - 139;
    for (int x = 20, angle = heading + 140; angle >= lastAngle; x += detailStep, angle -= detailStep)
        renderColumn(x, angle);
    host().viewRendered();
}
