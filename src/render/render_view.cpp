#include "render/render_view.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "game/altitude.h"
#include "game/frame_loop.h"
#include "game/variables.h"
#include "platform/host.h"
#include "platform/screen.h"
#include "render/column_block.h"
#include "render/ray_steps.h"
#include "render/silent_lead.h"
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
// The march keeps its rows biased by two, so that a projected row from -2 to 253 is a byte.
constexpr int rowBias = 2;

// Per ray step: the row a floor and a ceiling of each height project to, biased, and what the
// shading takes from the distance. A row beyond -2 or 253 is clamped there: the march only
// compares rows with the limits (-1..179) and the view's last row, or clamps them to the
// screen itself, so a clamped row does all that the true one does.
struct StepRows {
    uint8_t floorRow[128];    // heightScale + floorBias - eyeHeight, by floor height (but see lowestViewRow)
    uint8_t ceilingRow[128];  // -eyeHeight - ceilingBias - heightScale, by ceiling height
    const uint64_t* shaded8;  // eightOf from shadeAdd on: a map colour shaded, in all eight bytes
    intptr_t shadeAdd;        // distance shading
    // The view offsets the rows were made for: rebuilt only when these change.
    int floorBase = 1 << 30, ceilingBase = 1 << 30;
};

// The column being marched is painted into two scratch copies first, ceiling spans into one
// and floor spans into the other, row y at [y], and goes to the screen when its ray ends.
// A short span is then one unaligned 8-byte store, whatever it runs over on its own side.
constexpr int scratchPad = 8;
constexpr int floorSideAt = scratchPad + screenHeight + 2 * scratchPad;

// What the march reads besides the maps, together in one block, so that one base address
// reaches all of it.
struct MarchTables {
    uint64_t eightOf[512];      // a shaded colour's (at most 255 + 71) low byte in all eight bytes
    int32_t texelRow[256];      // blockedRow(texelIndex), by byte 1 of Y
    int32_t texelColumn[256];   // blockedColumn(texelIndex), by byte 1 of X
    StepRows steps[132];
    // The view's lowest last row, that of most columns. A floor on a column's last row opens
    // no span, as if it lay one row lower; the step rows store a floor on this row one row
    // lower, so that the march over these columns need not test for it. (To any column
    // whose last row is higher, both rows lie below its view alike.)
    int lowestViewRow;
    alignas(64) uint8_t sides[floorSideAt + screenHeight + scratchPad];
};
MarchTables march;
inline uint8_t* ceilingSide() { return march.sides + scratchPad; }
inline uint8_t* floorSide() { return march.sides + floorSideAt; }
ColumnBlock block;

// The texel under a position comes from byte 1 of each coordinate: where it lies in the
// blocked layouts the march reads, and in the colour maps themselves.
inline uint32_t texelAt(uint64_t p) {
    return static_cast<uint32_t>(march.texelRow[(p >> 40) & 255] + march.texelColumn[(p >> 8) & 255]);
}
inline uint32_t texelInTile(uint64_t p) {
    return static_cast<uint32_t>(march.texelRow[p >> 40] + march.texelColumn[(p >> 8) & 255]);
}
inline uint32_t mapTexelAt(uint64_t p) {
    return static_cast<uint32_t>(texelRowOffset[(p >> 40) & 255] + texelIndex[(p >> 8) & 255]);
}

// What one column's march carries from tile to tile.
struct ColumnState {
    int x, view;
    uint64_t position, step;
    int topRow, bottomRow, floorRow;
    int reachedTop;  // the lowest row a ceiling span painted: topRow can move back up
    int split;       // rows above it come from the ceiling side, the rest from the floor side
    int floorHeight, ceilingHeight;
    int ceilingRow;  // of the step closingStep takes
    uint64_t tileOrigin;  // the position of the tile being marched
    const int16_t* floorColourMap;  // where the last floor colour comes from
    uint32_t floorTexel;
    uint32_t texel;  // of the last step, in the colour maps
    int nearCount;
    int32_t nearTargets[11];
};
// The column being marched, at a fixed address: the march reaches it without a register.
ColumnState column;

inline void paintRows(uint8_t* side, int top, int bottom, int colour) {
    assert(top >= 0 || top > bottom);
    assert(bottom < screenHeight);
    if (top <= bottom) std::memset(side + top, colour, static_cast<size_t>(bottom - top + 1));
}

// The colour of a floor span at the ray's position: 255 inside a target's square, which
// then becomes hitTarget.
int floorSpanColour(const ColumnState& c, uint64_t position, int colour) {
    const int32_t rayX = positionX(position), rayY = positionY(position);
    for (int i = 0; i < c.nearCount; ++i) {
        const int t = c.nearTargets[i];
        if (boxMinX[t] < rayX && rayX < boxMaxX[t] && boxMinY[t] < rayY && rayY < boxMaxY[t]) {
            hitTarget = static_cast<int16_t>(t);
            colour = 255;
        }
    }
    return colour;
}

// One step exactly as the rules say, for a step that may close the column: the floor or
// the ceiling reaching over the other side, topRow moving back up or above the screen. Its
// spans go to both sides, so either holds every row it paints. Takes and leaves the limits
// in c. A topRow above the screen is kept as -1: from there on only its sign matters.
[[gnu::noinline]] void closingStep(ColumnState& c, int ceilingColour, int floorColour, uint64_t position) {
    int ceilingRow = c.ceilingRow;
    c.reachedTop = std::max(c.reachedTop, c.topRow - 1);
    c.split = std::max(c.topRow, 0);
    if (ceilingRow >= 0 && ceilingRow >= c.topRow) {
        ceilingRow = std::min({ceilingRow, c.view, c.floorRow});
        const int from = std::max(c.topRow, 0);
        paintRows(ceilingSide(), from, ceilingRow, ceilingColour);
        paintRows(floorSide(), from, ceilingRow, ceilingColour);
        c.topRow = ceilingRow + 1;
    }
    c.floorRow = std::max(c.floorRow, 0);
    if (c.bottomRow >= c.floorRow && c.view > c.floorRow) {
        c.floorRow = std::max(c.floorRow, ceilingRow);
        const int colour = floorSpanColour(c, position, floorColour);
        paintRows(ceilingSide(), c.floorRow, c.bottomRow, colour);
        paintRows(floorSide(), c.floorRow, c.bottomRow, colour);
        c.bottomRow = c.floorRow - 1;
    }
    // Above the screen, the floor side holds the whole column, and later steps paint only
    // through here.
    if (c.topRow < 0) {
        c.topRow = -1;
        c.split = 0;
    }
}

enum class FloorSurface { none, bumps, blocks };
// A ceiling of the floor's layout (kinds 1 and 2, or the same kind) has the floor's heights.
enum class CeilingSurface { none, own, floors };

// Steps `first`..`last` of a column, all inside one tile whose floor and ceiling kinds
// are fixed; specialised on the kinds' surfaces, on whether a target is near the ray and on
// whether a floor on the view's last row needs its own test, so the common case carries no
// tests for them. Returns whether the column is full.
template <FloorSurface floorSurface, CeilingSurface ceilingSurface, bool targetNear, bool lastRowTest>
[[gnu::noinline]] bool marchTile(int first, int last, const uint8_t* floorHeights, const uint8_t* ceilingHeights) {
    ColumnState& c = column;
    constexpr bool hasFloor = floorSurface != FloorSurface::none;
    const uint8_t* const bumps = blockedBumpColours;
    const uint8_t* const blocks = blockedBlockColours;
    const intptr_t view = c.view + rowBias;
    const uint64_t stepBy = c.step;
    // Inside one tile the ray's position is kept without the tile: both halves stay in
    // 0..65535, so byte 1 of Y is all of the high half above bit 40 and needs no mask.
    c.tileOrigin = (c.position - stepBy) & 0xFFFF0000FFFF0000ull;
    uint64_t position = c.position - c.tileOrigin;
    // Rows as address-sized integers, biased like the step rows: the limits index the
    // scratch directly.
    intptr_t topRow = c.topRow + rowBias, bottomRow = c.bottomRow + rowBias;
    intptr_t floorRow = c.floorRow + rowBias;
    uint8_t* const ceilingRows = ceilingSide() - rowBias;
    uint8_t* const floorRows = floorSide() - rowBias;
    const int keptCeilingHeight = c.ceilingHeight;
    // Over a tile without a floor surface the floor colour is the last one sampled.
    const int keptFloorColour = (c.floorColourMap ? c.floorColourMap[c.floorTexel] : lastSample.floorColour) & 255;
    bool full = false;
    for (const StepRows *info = march.steps + first, *end = march.steps + last + 1; info != end; ++info) {
        // Advance and sample.
        position -= stepBy;
        const uint32_t texel = texelInTile(position);
        const int floorHeight = hasFloor ? floorHeights[texel] : 0;
        if constexpr (hasFloor) floorRow = info->floorRow[floorHeight];
        const int ceilingHeight = ceilingSurface == CeilingSurface::floors ? floorHeight
                                  : ceilingSurface == CeilingSurface::own  ? ceilingHeights[texel]
                                                                           : keptCeilingHeight;
        const intptr_t ceilingRow = info->ceilingRow[ceilingHeight];
        // Half the steps paint nothing: the ceiling above topRow and the floor below
        // bottomRow say so with one test each. The few others that paint nothing (a floor on
        // the view's last row) go on as steps with two empty spans.
        if (ceilingRow < topRow && floorRow > bottomRow) continue;

        // The new limits while the column stays open: the ceiling span ends at the ceiling
        // or the floor, whichever is higher, and a ceiling above topRow leaves topRow where it
        // is; the floor span starts at the floor, and a floor on the view's last row opens
        // none. Every case these leave out (a ceiling below the view, a floor above the
        // screen or above topRow, a floor over the ceiling) closes the column: the new
        // limits cross, and that step is taken exactly.
        // (A floor at or over the ceiling always closes, so the ceiling span can end at the
        // ceiling alone here: the limits cross all the same.) Each limit is a choice on the
        // test that sent the step here rather than a max or min, so the step that failed the
        // ceiling test takes its new topRow without a conditional move. Where lastRowTest
        // is off, a floor on the view's last row is one row lower already (lowestViewRow).
        const intptr_t floorAbove = lastRowTest && floorRow == view ? view : floorRow - 1;
        const intptr_t newTop = ceilingRow >= topRow ? ceilingRow + 1 : topRow;
        const intptr_t newBottom = floorAbove < bottomRow ? floorAbove : bottomRow;
        const intptr_t newGap = newBottom - newTop;
        // Kinds 1..8 colour the floor from the same bump map as the ceiling.
        const int floorTexelColour = floorSurface == FloorSurface::bumps    ? bumps[texel]
                                     : floorSurface == FloorSurface::blocks ? blocks[texel]
                                                                            : keptFloorColour;
        if (newGap < 0) [[unlikely]] {
            const int ceilingColour = bumps[texel] + info->shadeAdd, floorColour = floorTexelColour + info->shadeAdd;
            c.topRow = static_cast<int>(topRow - rowBias);
            c.bottomRow = static_cast<int>(bottomRow - rowBias);
            c.floorRow = static_cast<int>(floorRow - rowBias);
            c.ceilingRow = static_cast<int>(ceilingRow - rowBias);
            closingStep(c, ceilingColour, floorColour, position + c.tileOrigin);
            topRow = c.topRow + rowBias;
            bottomRow = c.bottomRow + rowBias;
            floorRow = c.floorRow + rowBias;
            if (topRow > bottomRow) {
                full = true;
                break;
            }
            continue;
        }
        // The shaded colours in all eight bytes, loaded before the stores, which could
        // otherwise alias the table.
        const uint64_t ceiling8 = info->shaded8[bumps[texel]];
        uint64_t floor8 = floorSurface == FloorSurface::bumps ? ceiling8 : info->shaded8[floorTexelColour];
        if constexpr (targetNear)
            if (newBottom < bottomRow) floor8 = march.eightOf[floorSpanColour(c, position + c.tileOrigin,
                                                                         floorTexelColour + info->shadeAdd)];
        // Each side's span, entered or not, as one 8-byte store: the rows beyond it on its
        // own side are painted by later steps or never copied out. Spans of more than 8 rows
        // together are rare and painted row by row.
        std::memcpy(ceilingRows + topRow, &ceiling8, 8);
        std::memcpy(floorRows + bottomRow - 7, &floor8, 8);
        if (bottomRow - topRow - newGap > 8) [[unlikely]] {
            paintRows(ceilingSide(), static_cast<int>(topRow - rowBias), static_cast<int>(newTop - 1 - rowBias),
                      ceiling8 & 255);
            paintRows(floorSide(), static_cast<int>(newBottom + 1 - rowBias), static_cast<int>(bottomRow - rowBias),
                      floor8 & 255);
        }
        topRow = newTop;
        bottomRow = newBottom;
    }
    c.position = position + c.tileOrigin;
    c.topRow = static_cast<int>(topRow - rowBias);
    c.bottomRow = static_cast<int>(bottomRow - rowBias);
    c.floorRow = static_cast<int>(floorRow - rowBias);
    return full;
}

template <FloorSurface floorSurface, CeilingSurface ceilingSurface, bool targetNear>
bool marchTile(int first, int last, const uint8_t* floorHeights, const uint8_t* ceilingHeights) {
    // The test matters only before the first floor span, and not where the step rows stand
    // in for it.
    const bool lastRowTest = column.bottomRow == column.view && column.view != march.lowestViewRow;
    return lastRowTest ? marchTile<floorSurface, ceilingSurface, targetNear, true>(first, last, floorHeights, ceilingHeights)
                       : marchTile<floorSurface, ceilingSurface, targetNear, false>(first, last, floorHeights, ceilingHeights);
}

template <FloorSurface floorSurface, CeilingSurface ceilingSurface>
bool marchTile(int first, int last, const uint8_t* floorHeights, const uint8_t* ceilingHeights) {
    return column.nearCount ? marchTile<floorSurface, ceilingSurface, true>(first, last, floorHeights, ceilingHeights)
                            : marchTile<floorSurface, ceilingSurface, false>(first, last, floorHeights, ceilingHeights);
}

template <FloorSurface floorSurface>
bool marchTile(int first, int last, const uint8_t* floorHeights, const uint8_t* ceilingHeights) {
    if (!ceilingHeights) return marchTile<floorSurface, CeilingSurface::none>(first, last, floorHeights, ceilingHeights);
    if constexpr (floorSurface != FloorSurface::none)
        if (ceilingHeights == floorHeights)
            return marchTile<floorSurface, CeilingSurface::floors>(first, last, floorHeights, ceilingHeights);
    return marchTile<floorSurface, CeilingSurface::own>(first, last, floorHeights, ceilingHeights);
}

// The silent first steps of each ray are found once per sector of columns (silent_lead.h).
constexpr int sectorWidth = 32;  // screen columns

// How many first steps paint nothing in every column whose ray turns by an angle in
// lastAngle..firstAngle, where no column's view ends below viewMax.
[[gnu::noinline]] int sectorSilentLead(int firstAngle, int lastAngle, int viewMax) {
    StepBounds steps;
    for (int a = lastAngle; a <= firstAngle; ++a) steps.take(sinStep(a), cosStep(a));
    // The march's own test on its own rows, with the limits a column starts with.
    return silentLeadSteps(posX, posY, steps, 131, [viewMax](int d, int floorHeight, int ceilingHeight) {
        const StepRows& rows = march.steps[d];
        return rows.floorRow[floorHeight] > viewMax + rowBias && rows.ceilingRow[ceilingHeight] < rowBias;
    });
}

// What a tile's last step sampled, for the tiles without a surface and for lastSample.
void noteLastSample(ColumnState& c, int floorKind, const uint8_t* floorHeights, const uint8_t* ceilingHeights) {
    const uint32_t texel = texelAt(c.position), mapTexel = mapTexelAt(c.position);
    c.texel = mapTexel;
    if (floorHeights) {
        c.floorHeight = floorHeights[texel];
        c.floorColourMap = floorKind == 9 ? &blockMap[0][0] : &bumpMap[0][0];
        c.floorTexel = mapTexel;
    }
    if (ceilingHeights) c.ceilingHeight = ceilingHeights[texel];
}

[[gnu::noinline]] void renderColumn(int x, int angle, int silentLead) {
    ColumnState& c = column;
    c.x = x;
    c.view = viewBottom[x];
    const int32_t stepX = sinStep(angle), stepY = cosStep(angle);
    // The march ends after step 131 or after the first step outside the area; both are
    // known before the first step because the ray moves in a straight line.
    const int lastStep = std::min({131, firstStepOutside(posX, stepX, 65535, 1572000),
                                   firstStepOutside(posY, stepY, 65535, 1572000)});
    // Only targets whose squares the ray's sample points can reach need the per-span test.
    c.nearCount = 0;
    {
        const int32_t endX = posX - lastStep * stepX, endY = posY - lastStep * stepY;
        const int32_t lowX = std::min(posX, endX), highX = std::max(posX, endX);
        const int32_t lowY = std::min(posY, endY), highY = std::max(posY, endY);
        for (int t = 0; t <= targetCount; ++t)
            if (boxMinX[t] < highX && lowX < boxMaxX[t] && boxMinY[t] < highY && lowY < boxMaxY[t])
                c.nearTargets[c.nearCount++] = t;
    }
    c.position = packPosition(posX, posY);
    c.step = static_cast<uint64_t>(static_cast<int64_t>(stepY) * (int64_t{1} << 32) + stepX);
    c.topRow = 0;
    c.bottomRow = c.view;
    c.floorRow = c.view + 1;  // no floor yet: one below the view acts as on its last row
    c.reachedTop = 0;
    c.split = -1;
    c.floorHeight = lastSample.floorHeight;
    c.ceilingHeight = lastSample.ceilingHeight;
    c.floorColourMap = nullptr;
    c.floorTexel = 0;
    c.texel = 0;

    // The sector's silent first steps are taken as one move. Every tile they cross has both
    // surfaces, so what the last of them samples is all that the march keeps of them.
    const int lead = std::min(silentLead, lastStep);
    if (lead > 0) {
        c.position -= static_cast<uint64_t>(lead) * c.step;
        const int tileRow = positionY(c.position) >> 16, tileColumn = positionX(c.position) >> 16;
        const int floorKind = floorTiles[tileRow][tileColumn];
        const uint8_t* floorHeights = blockedKindHeights[floorKind];
        c.floorRow = march.steps[lead].floorRow[floorHeights[texelAt(c.position)]] - rowBias;
        noteLastSample(c, floorKind, floorHeights, blockedKindHeights[ceilingTiles[tileRow][tileColumn]]);
    }

    // A ray crosses a tile in fifty steps or more: the kinds are looked up once per tile.
    for (int first = lead + 1; first <= lastStep;) {
        const TileRun tile = nextTileRun(c.position - c.step, first, lastStep, stepX, stepY);
        const int last = tile.last, floorKind = tile.floorKind;
        const uint8_t *floorHeights = tile.floorHeights, *ceilingHeights = tile.ceilingHeights;
        const bool full =
            !floorHeights    ? marchTile<FloorSurface::none>(first, last, floorHeights, ceilingHeights)
            : floorKind == 9 ? marchTile<FloorSurface::blocks>(first, last, floorHeights, ceilingHeights)
                             : marchTile<FloorSurface::bumps>(first, last, floorHeights, ceilingHeights);
        noteLastSample(c, floorKind, floorHeights, ceilingHeights);
        if (full) break;
        first = last + 1;
    }
    lastSample.floorHeight = static_cast<int16_t>(c.floorHeight);
    if (c.floorColourMap) lastSample.floorColour = c.floorColourMap[c.floorTexel];
    lastSample.ceilingHeight = static_cast<int16_t>(c.ceilingHeight);
    lastSample.ceilingColour = (&bumpMap[0][0])[c.texel];

    // The rows painted from the top and from the bottom; with the gap filled, all of them.
    const bool fill = c.bottomRow > 0 && c.topRow < c.bottomRow;
    if (fill) paintRows(floorSide(), c.topRow, c.bottomRow, 85);
    const int paintedTop = fill ? c.view : std::max({c.reachedTop, c.topRow - 1, 0});
    const int paintedBottom = c.bottomRow + 1;
    viewPaintedTop[x] = static_cast<int16_t>(paintedTop);
    viewPaintedBottom[x] = static_cast<int16_t>(paintedBottom);
    // One column out of the two sides into the block that takes it to the screen, with the
    // rows it did not paint. (Straight from the sides: reading back a column just copied
    // together there would wait on the copy's stores.)
    const int split = c.split >= 0 ? c.split : c.topRow;
    const int i = x - block.left;
    std::memcpy(block.pixels[i], floorSide(), screenHeight);
    std::memcpy(block.pixels[i], ceilingSide(), static_cast<size_t>(split));
    block.pixels[i][0] = 0;
    block.held |= 1u << i;
    block.lastRow[i] = c.view;
    block.keptFrom[i] = paintedTop + 1;
    block.keptTo[i] = std::max(paintedBottom, paintedTop + 1) - 1;
}

// The colour words and the texel placement depend on nothing that changes once the
// start-up tables exist: made on the first render, not on every one.
void makeFixedMarchTables() {
    march.lowestViewRow = *std::max_element(viewBottom + 20, viewBottom + 300);
    for (int b = 0; b < 512; ++b) march.eightOf[b] = 0x0101010101010101ull * static_cast<unsigned>(b & 255);
    for (int b = 0; b < 256; ++b) {
        march.texelRow[b] = blockedRow(texelIndex[b]);
        march.texelColumn[b] = blockedColumn(texelIndex[b]);
    }
}

// The rows of step d for these view offsets; heightScale is a start-up table.
[[gnu::noinline]] void makeStepRows(int d, int floorBase, int ceilingBase) {
    StepRows& r = march.steps[d];
    if (r.floorBase == floorBase && r.ceilingBase == ceilingBase) return;
    r.floorBase = floorBase;
    r.ceilingBase = ceilingBase;
    // Plain loops over 16-bit rows, which the compiler turns into vector code. heightScale
    // lies in -10160..0, so a base held to +-11000 clamps to the same rows, and no sum leaves
    // 16 bits.
    const int16_t* const scale = heightScale[d];
    const int16_t floorBase16 = static_cast<int16_t>(std::clamp(floorBase, -11000, 11000));
    const int16_t ceilingBase16 = static_cast<int16_t>(std::clamp(ceilingBase, -11000, 11000));
    const int16_t lowestViewRow = static_cast<int16_t>(march.lowestViewRow);
    for (int h = 0; h < 128; ++h) {
        const int16_t row = static_cast<int16_t>(scale[h] + floorBase16);
        const int16_t floorRow = row == lowestViewRow ? static_cast<int16_t>(row + 1) : row;
        r.floorRow[h] = static_cast<uint8_t>(std::clamp<int16_t>(floorRow, -2, 253) + rowBias);
    }
    for (int h = 0; h < 128; ++h) {
        const int16_t row = static_cast<int16_t>(ceilingBase16 - scale[h]);
        r.ceilingRow[h] = static_cast<uint8_t>(std::clamp<int16_t>(row, -2, 253) + rowBias);
    }
    r.shadeAdd = d > 60 ? d - 60 : 0;
    r.shaded8 = march.eightOf + r.shadeAdd;
}

}  // namespace

const void* marchCall(int which) {
    return which == 0 ? reinterpret_cast<const void*>(renderColumn)
         : which == 1 ? reinterpret_cast<const void*>(sectorSilentLead)
                      : reinterpret_cast<const void*>(makeStepRows);
}

void renderView() {
    host().viewRenderStarts();
    measureFrameRate();
    for (int t = 0; t <= targetCount; ++t) {
        boxMinX[t] = targets[t].x - 900;
        boxMaxX[t] = targets[t].x + 900;
        boxMinY[t] = targets[t].y - 900;
        boxMaxY[t] = targets[t].y + 900;
    }
    static const bool fixedTablesMade = (makeFixedMarchTables(), true);
    (void)fixedTablesMade;
    for (int d = 1; d <= 131; ++d) makeStepRows(d, floorBias[d] - eyeHeight, -eyeHeight - ceilingBias[d]);
    const int lastAngle = heading - 139;
    int silentLead = 0;
    for (int x = 20, angle = heading + 140, sectorEnd = 0; angle >= lastAngle; x += detailStep, angle -= detailStep) {
        if (x - block.left >= ColumnBlock::width || x < block.left) {
            if (block.held) writeColumnBlock(block, frameBuffer);
            block.left = x / ColumnBlock::width * ColumnBlock::width;
        }
        if (x > sectorEnd) {
            sectorEnd = std::min(x + sectorWidth - 1, 299);
            const int sectorLastAngle = std::max(angle - (sectorEnd - x), lastAngle);
            silentLead = sectorSilentLead(angle, sectorLastAngle,
                                          *std::max_element(viewBottom + x, viewBottom + sectorEnd + 1));
        }
        renderColumn(x, angle, silentLead);
    }
    if (block.held) writeColumnBlock(block, frameBuffer);
    host().viewRendered();
}
