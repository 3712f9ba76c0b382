#include "render/render_view.h"

#include <cassert>

#include "game/altitude.h"
#include "game/frame_loop.h"
#include "game/variables.h"
#include "platform/screen.h"
#include "targets/targets.h"
#include "world/height_maps.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "world/tile_map.h"

int32_t boxMinX[11], boxMaxX[11], boxMinY[11], boxMaxY[11];
int16_t hitTarget = 0;

namespace {
// How a tile kind reads its height map: value = heights[origin + u * uStride + v * vStride].
// One table lookup replaces the orientation switch in the march.
struct KindLayout {
    const int16_t* heights;
    const int16_t* colours;  // floor colour map
    int origin, uStride, vStride;
};

const int16_t flatHeight = 1;

const KindLayout kindLayouts[10] = {
    {nullptr, nullptr, 0, 0, 0},
    {&hillMap[0][0], &bumpMap[0][0], 0, 1, 128},
    {&hillMap[0][0], &bumpMap[0][0], 0, 1, 128},
    {&ridgeMap[0][0], &bumpMap[0][0], 0, 1, 128},
    {&ridgeEndMap[0][0], &bumpMap[0][0], 0, 1, 128},
    {&ridgeEndMap[0][0], &bumpMap[0][0], 127 * 128, 1, -128},
    {&ridgeMap[0][0], &bumpMap[0][0], 0, 128, 1},
    {&ridgeEndMap[0][0], &bumpMap[0][0], 0, 128, 1},
    {&ridgeEndMap[0][0], &bumpMap[0][0], 127 * 128, -128, 1},
    {&flatHeight, &blockMap[0][0], 0, 0, 0},
};

inline const KindLayout* layoutOf(int kind) {
    return static_cast<unsigned>(kind) <= 9 && kind != 0 ? &kindLayouts[kind] : nullptr;
}

inline void paintSpan(int x, int top, int bottom, uint8_t colour) {
    assert(top >= 0 || top > bottom);
    assert(bottom < screenHeight);
    uint8_t* p = frameBuffer + (top <= bottom ? rowOffset[top] : 0) + x;
    for (int y = top; y <= bottom; ++y, p += screenWidth) *p = colour;
}

inline int shade(int colour, int step) { return step > 60 ? colour + step - 60 : colour; }

void renderColumn(int x, int angle) {
    const int32_t stepX = sinStep(angle), stepY = cosStep(angle);
    const int view = viewBottom[x];
    const int eye = eyeHeight;
    int32_t rayX = posX, rayY = posY;
    int rayStep = 0;
    int bottomRow = view, topRow = 0, floorRow = view, ceilingRow = 0;
    TerrainSample sample = lastSample;
    for (;;) {
        rayX -= stepX;
        rayY -= stepY;
        ++rayStep;

        const uint32_t ux = static_cast<uint32_t>(rayX), uy = static_cast<uint32_t>(rayY);
        const int row = (uy >> 16) & 255, column = (ux >> 16) & 255;
        const int u = texelIndex[(ux >> 8) & 255], v = texelIndex[(uy >> 8) & 255];
        const int texel = v * 128 + u;

        if (const KindLayout* floor = layoutOf(floorTiles[row][column])) {
            sample.floorHeight = floor->heights[floor->origin + u * floor->uStride + v * floor->vStride];
            sample.floorColour = floor->colours[texel];
            floorRow = heightScale[rayStep][sample.floorHeight] + floorBias[rayStep] - eye;
        }
        sample.ceilingColour = (&bumpMap[0][0])[texel];
        if (const KindLayout* ceiling = layoutOf(ceilingTiles[row][column]))
            sample.ceilingHeight = ceiling->heights[ceiling->origin + u * ceiling->uStride + v * ceiling->vStride];
        ceilingRow = -eye - heightScale[rayStep][sample.ceilingHeight] - ceilingBias[rayStep];

        if (ceilingRow >= 0 && ceilingRow >= topRow) {
            if (ceilingRow > view) ceilingRow = view;
            if (topRow < 0) topRow = 0;
            if (floorRow < ceilingRow) ceilingRow = floorRow;
            paintSpan(x, topRow, ceilingRow, static_cast<uint8_t>(shade(sample.ceilingColour, rayStep)));
            topRow = ceilingRow + 1;
        }
        if (floorRow < 0) floorRow = 0;
        if (bottomRow >= floorRow && view > floorRow) {
            if (ceilingRow > floorRow) floorRow = ceilingRow;
            int colour = shade(sample.floorColour, rayStep);
            for (int t = 0; t <= targetCount; ++t)
                if (boxMinX[t] < rayX && rayX < boxMaxX[t] && boxMinY[t] < rayY && rayY < boxMaxY[t]) {
                    hitTarget = static_cast<int16_t>(t);
                    colour = 255;
                }
            paintSpan(x, floorRow, bottomRow, static_cast<uint8_t>(colour));
            bottomRow = floorRow - 1;
        }
        if (rayStep > 130 || topRow > bottomRow || rayX > 1572000 || rayX < 65535 || rayY > 1572000 ||
            rayY < 65535)
            break;
    }
    lastSample = sample;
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
    const int lastAngle = heading - 139;
    for (int x = 20, angle = heading + 140; angle >= lastAngle; x += detailStep, angle -= detailStep)
        renderColumn(x, angle);
}
