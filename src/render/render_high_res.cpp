#include "render/render_high_res.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "game/altitude.h"
#include "game/variables.h"
#include "render/ray_steps.h"
#include "render/silent_lead.h"
#include "render/worker_pool.h"
#include "targets/targets.h"
#include "world/height_maps.h"
#include "world/oriented_maps.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "world/tile_map.h"

namespace {

constexpr int exactSteps = 131;
constexpr int chunkColumns = 64;  // one cache line of a picture row

// What one column hands the next, as lastSample does between the exact renderer's columns.
// A chunk other than the first starts without knowing it; a column learns each half from
// its first step over a tile with that surface.
struct Carry {
    int16_t floorHeight = 0, floorColour = 0, ceilingHeight = 0, ceilingColour = 0;
    bool floorKnown = true, ceilingKnown = true;
};

// Per render, per fine step: what the rows and the shading take from the distance alone.
struct StepInfo {
    const int32_t* scale;     // heightScale row of this fine step
    intptr_t floorBase;       // floorBias - eyeHeight, in fine rows
    intptr_t ceilingBase;     // -eyeHeight - ceilingBias, in fine rows
    int shadeAdd;
    const uint64_t* shaded8;  // eightOf from shadeAdd on: a map colour shaded, in all eight bytes
};

// What the march reads besides the maps and the fine tables; made on the first render,
// from start-up tables that never change.
struct FixedTables {
    uint64_t eightOf[512];     // a shaded colour's (at most 255 + 71) low byte in all eight bytes
    int32_t texelRow[256];     // blockedRow(texelIndex), by byte 1 of Y
    int32_t texelColumn[256];  // blockedColumn(texelIndex), by byte 1 of X
};
FixedTables fixed;

void makeFixedTables() {
    for (int b = 0; b < 512; ++b) fixed.eightOf[b] = 0x0101010101010101ull * static_cast<unsigned>(b & 255);
    for (int b = 0; b < 256; ++b) {
        fixed.texelRow[b] = blockedRow(texelIndex[b]);
        fixed.texelColumn[b] = blockedColumn(texelIndex[b]);
    }
}

// Everything one render reads, gathered before the columns start; the threads share it.
struct Frame {
    HighResRender* view;
    const StepInfo* steps;
    int32_t posX, posY;
    int lastStep;
    int32_t boxMinX[11], boxMaxX[11], boxMinY[11], boxMaxY[11];
    int targetCount;
    int firstAngle;  // the fine angle of fine column 0
    int detailStep;
    int firstColumn;
    // Per sector of columns, how many first steps paint nothing in all of them; -1 until
    // the first column of the sector to be rendered works it out.
    std::atomic<int>* silentLeads;
};

// Where the texel under a position lies in the blocked layouts of the heights and colours:
// from byte 1 of each coordinate.
inline uint32_t texelAt(uint64_t p) {
    return static_cast<uint32_t>(fixed.texelRow[(p >> 40) & 255] + fixed.texelColumn[(p >> 8) & 255]);
}

constexpr int maxRows = 200 * maxViewScale;
// The column being marched is painted into two scratch sides first, ceiling spans into one
// and floor spans into the other, row y at [y], and the two are joined when its ray ends.
// A short span is then one unaligned 8-byte store, whatever it runs over on its own side.
constexpr int scratchPad = 8;
constexpr int sideBytes = (scratchPad + maxRows + scratchPad + 63) / 64 * 64;  // whole cache lines

// What the columns of one chunk painted, before the chunk goes out to the picture: each
// column's rows 0..top and bottom..view; the rows between keep what the picture had.
struct ChunkScratch {
    alignas(64) uint8_t rows[chunkColumns][sideBytes];  // each column's floor side, then the whole column
    int16_t top[chunkColumns], bottom[chunkColumns], view[chunkColumns];
};
// Each thread's own, reused chunk after chunk, so it stays in that core's cache.
thread_local ChunkScratch threadScratch;

constexpr int notDrawn = -1;  // the view of a column left as it was

// A column no row of which goes out.
void leaveAsItWas(ChunkScratch& g, int slot) {
    g.top[slot] = -1;
    g.bottom[slot] = maxRows;
    g.view[slot] = notDrawn;
}

// What one column's march carries from tile to tile.
struct ColumnState {
    int view;
    uint64_t position, step;
    int topRow, bottomRow, floorRow;
    int reachedTop;  // the lowest row a ceiling span painted: topRow can move back up
    int split;       // rows above it come from the ceiling side, the rest from the floor side
    int floorHeight, ceilingHeight;
    const uint8_t* floorColourMap;  // where the last floor colour comes from; none yet: carried
    uint32_t floorTexel;
    uint32_t texel;  // of the last step
    bool ceilingSampled;
    int carriedFloorColour;
    uint8_t* ceilingSide;
    uint8_t* floorSide;
    int nearCount;
    int32_t nearTargets[11];
};

inline void paintRows(uint8_t* side, int top, int bottom, int colour) {
    assert(top >= -1 || top > bottom);
    assert(bottom < maxRows);
    if (top <= bottom) std::memset(side + top, colour, static_cast<size_t>(bottom - top + 1));
}

// The colour of a floor span at the ray's position: 255 inside a target's square.
int floorSpanColour(const Frame& f, const ColumnState& c, uint64_t position, int colour) {
    const int32_t rayX = positionX(position), rayY = positionY(position);
    for (int i = 0; i < c.nearCount; ++i) {
        const int t = c.nearTargets[i];
        if (f.boxMinX[t] < rayX && rayX < f.boxMaxX[t] && f.boxMinY[t] < rayY && rayY < f.boxMaxY[t]) colour = 255;
    }
    return colour;
}

// One step exactly as the rules say, for a step that may close the column: the floor or
// the ceiling reaching over the other side, topRow moving back up or above the picture. Its
// spans go to both sides, so either holds every row it paints. Takes and leaves the limits
// in c. A topRow above the picture is kept as -1: from there on only its sign matters.
[[gnu::noinline]] void closingStep(const Frame& f, ColumnState& c, int ceilingRow, int ceilingColour, int floorColour,
                                   uint64_t position) {
    c.reachedTop = std::max(c.reachedTop, c.topRow - 1);
    c.split = std::max(c.topRow, 0);
    if (ceilingRow >= 0 && ceilingRow >= c.topRow) {
        ceilingRow = std::min({ceilingRow, c.view, c.floorRow});
        const int from = std::max(c.topRow, 0);
        paintRows(c.ceilingSide, from, ceilingRow, ceilingColour);
        paintRows(c.floorSide, from, ceilingRow, ceilingColour);
        c.topRow = ceilingRow + 1;
    }
    c.floorRow = std::max(c.floorRow, 0);
    if (c.bottomRow >= c.floorRow && c.view > c.floorRow) {
        c.floorRow = std::max(c.floorRow, ceilingRow);
        const int colour = floorSpanColour(f, c, position, floorColour);
        paintRows(c.ceilingSide, c.floorRow, c.bottomRow, colour);
        paintRows(c.floorSide, c.floorRow, c.bottomRow, colour);
        c.bottomRow = c.floorRow - 1;
    }
    // Above the picture, the floor side holds the whole column, and later steps paint only
    // through here.
    if (c.topRow < 0) {
        c.topRow = -1;
        c.split = 0;
    }
}

enum class FloorSurface { none, bumps, blocks };

// Steps `first`..`last` of a column, all inside one tile whose floor and ceiling kinds
// are fixed; specialised on the kinds' surfaces and on whether a target is near the ray, so
// the common case carries no tests for them. Returns whether the column is full.
template <FloorSurface floorSurface, bool hasCeiling, bool targetNear>
[[gnu::noinline]] bool marchTile(const Frame& f, ColumnState& c, int first, int last, const uint8_t* floorHeights,
                                 const uint8_t* ceilingHeights) {
    constexpr bool hasFloor = floorSurface != FloorSurface::none;
    const uint8_t* const bumps = blockedBumpColours;
    const uint8_t* const blocks = blockedBlockColours;
    uint8_t* const ceilingSide = c.ceilingSide;
    uint8_t* const floorSide = c.floorSide;
    const intptr_t view = c.view;
    const uint64_t stepBy = c.step;
    uint64_t position = c.position;
    // Rows as address-sized integers: the limits index the scratch directly.
    intptr_t topRow = c.topRow, bottomRow = c.bottomRow;
    intptr_t floorRow = c.floorRow;
    const int keptCeilingHeight = c.ceilingHeight;
    // Over a tile without a floor surface the floor colour is the last one sampled.
    const int keptFloorColour = (c.floorColourMap ? c.floorColourMap[c.floorTexel] : c.carriedFloorColour) & 255;
    bool full = false;
    for (const StepInfo *info = f.steps + first, *end = f.steps + last + 1; info != end; ++info) {
        // Advance and sample.
        position -= stepBy;
        const uint32_t texel = texelAt(position);
        if constexpr (hasFloor) floorRow = info->scale[floorHeights[texel]] + info->floorBase;
        const intptr_t ceilingRow =
            info->ceilingBase - info->scale[hasCeiling ? ceilingHeights[texel] : keptCeilingHeight];
        // Most steps paint nothing: the ceiling above topRow and the floor below bottomRow
        // say so with one test each.
        if (ceilingRow < topRow && floorRow > bottomRow) continue;

        // The new limits while the column stays open: the ceiling span ends at the ceiling,
        // and a ceiling above topRow leaves topRow where it is; the floor span starts at the
        // floor, and a floor on the view's last row opens none. Every case these leave out (a
        // ceiling below the view, a floor above the picture or above topRow, a floor over the
        // ceiling) closes the column: the new limits cross, and that step is taken exactly.
        const intptr_t floorAbove = floorRow == view ? view : floorRow - 1;
        const intptr_t newTop = std::max<intptr_t>(topRow, ceilingRow + 1);
        const intptr_t newBottom = std::min<intptr_t>(bottomRow, floorAbove);
        const intptr_t newGap = newBottom - newTop;
        // Kinds 1..8 colour the floor from the same bump map as the ceiling.
        const int floorTexelColour = floorSurface == FloorSurface::bumps    ? bumps[texel]
                                     : floorSurface == FloorSurface::blocks ? blocks[texel]
                                                                            : keptFloorColour;
        if (newGap < 0) [[unlikely]] {
            const int ceilingColour = bumps[texel] + info->shadeAdd, floorColour = floorTexelColour + info->shadeAdd;
            c.topRow = static_cast<int>(topRow);
            c.bottomRow = static_cast<int>(bottomRow);
            c.floorRow = static_cast<int>(floorRow);
            closingStep(f, c, static_cast<int>(ceilingRow), ceilingColour, floorColour, position);
            topRow = c.topRow;
            bottomRow = c.bottomRow;
            floorRow = c.floorRow;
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
            if (newBottom < bottomRow)
                floor8 = fixed.eightOf[floorSpanColour(f, c, position, floorTexelColour + info->shadeAdd)];
        // Each side's span, entered or not, as one 8-byte store: the rows beyond it on its
        // own side are painted by later steps or never copied out. Spans of more than 8 rows
        // together are rarer and painted with a fill.
        std::memcpy(ceilingSide + topRow, &ceiling8, 8);
        std::memcpy(floorSide + bottomRow - 7, &floor8, 8);
        if (bottomRow - topRow - newGap > 8) [[unlikely]] {
            paintRows(ceilingSide, static_cast<int>(topRow), static_cast<int>(newTop - 1), ceiling8 & 255);
            paintRows(floorSide, static_cast<int>(newBottom + 1), static_cast<int>(bottomRow), floor8 & 255);
        }
        topRow = newTop;
        bottomRow = newBottom;
    }
    c.position = position;
    c.topRow = static_cast<int>(topRow);
    c.bottomRow = static_cast<int>(bottomRow);
    c.floorRow = static_cast<int>(floorRow);
    return full;
}

template <FloorSurface floorSurface, bool hasCeiling>
bool marchTile(const Frame& f, ColumnState& c, int first, int last, const uint8_t* floorHeights,
               const uint8_t* ceilingHeights) {
    return c.nearCount ? marchTile<floorSurface, hasCeiling, true>(f, c, first, last, floorHeights, ceilingHeights)
                       : marchTile<floorSurface, hasCeiling, false>(f, c, first, last, floorHeights, ceilingHeights);
}

template <FloorSurface floorSurface>
bool marchTile(const Frame& f, ColumnState& c, int first, int last, const uint8_t* floorHeights,
               const uint8_t* ceilingHeights) {
    return ceilingHeights ? marchTile<floorSurface, true>(f, c, first, last, floorHeights, ceilingHeights)
                          : marchTile<floorSurface, false>(f, c, first, last, floorHeights, ceilingHeights);
}

// The silent first steps of each ray are found once per sector of columns (silent_lead.h).
// A sector is 32 screen columns, as in the exact renderer: at K times the columns and 1/K of
// the step, the same boxes at the same distances.
constexpr int sectorScreenColumns = 32;

// How many first steps paint nothing in every column of first..last.
int sectorSilentLead(const Frame& f, int first, int last) {
    const HighResRender& v = *f.view;
    const int k = v.scale;
    StepBounds steps;
    int viewMax = 0;
    for (int x = first; x <= last; ++x) {
        const int a = f.firstAngle - x - angleFirst * k;
        steps.take(v.sinSteps[a], v.cosSteps[a]);
        viewMax = std::max(viewMax, viewBottom[x / k] * k + k - 1);
    }
    // The march's own test on its own rows, with the limits a column starts with.
    return silentLeadSteps(f.posX, f.posY, steps, f.lastStep, [&f, viewMax](int d, int floorHeight, int ceilingHeight) {
        const StepInfo& info = f.steps[d];
        return info.scale[floorHeight] + info.floorBase > viewMax && info.ceilingBase - info.scale[ceilingHeight] < 0;
    });
}

// The silent first steps of the sector column x lies in, worked out by the first column
// that asks (two threads that ask at once both work it out, to the same number).
int silentLeadOf(const Frame& f, int x) {
    const int width = sectorScreenColumns * f.view->scale;
    const int sector = (x - f.firstColumn) / width;
    std::atomic<int>& lead = f.silentLeads[sector];
    int steps = lead.load(std::memory_order_relaxed);
    if (steps < 0) {
        const int first = f.firstColumn + sector * width;
        steps = sectorSilentLead(f, first, std::min(first + width, 300 * f.view->scale) - 1);
        lead.store(steps, std::memory_order_relaxed);
    }
    return steps;
}

// What a tile's last step sampled, for the tiles without a surface and for the carry.
void noteLastSample(ColumnState& c, int floorKind, const uint8_t* floorHeights, const uint8_t* ceilingHeights) {
    const uint32_t texel = texelAt(c.position);
    c.texel = texel;
    if (floorHeights) {
        c.floorHeight = floorHeights[texel];
        c.floorColourMap = floorKind == 9 ? blockedBlockColours : blockedBumpColours;
        c.floorTexel = texel;
    }
    if (ceilingHeights) {
        c.ceilingHeight = ceilingHeights[texel];
        c.ceilingSampled = true;
    }
}

// One fine column; `carry` goes in as the previous column left it and comes out as this
// one leaves it. Returns false, having painted only what the column paints whatever it
// was handed, when it would need a half of `carry` that is not known.
bool renderColumn(const Frame& f, int x, Carry& carry, uint8_t* ceilingSide, ChunkScratch& g, int slot) {
    const HighResRender& v = *f.view;
    const int k = v.scale;
    const int angle = f.firstAngle - x;
    ColumnState c;
    c.view = viewBottom[x / k] * k + k - 1;
    const int32_t stepX = v.sinSteps[angle - angleFirst * k], stepY = v.cosSteps[angle - angleFirst * k];
    const int lastStep = std::min({f.lastStep, firstStepOutside(f.posX, stepX, 65535, 1572000),
                                   firstStepOutside(f.posY, stepY, 65535, 1572000)});
    // Only targets whose squares the ray's sample points can reach need the per-span test.
    c.nearCount = 0;
    {
        const int32_t endX = f.posX - lastStep * stepX, endY = f.posY - lastStep * stepY;
        const int32_t lowX = std::min(f.posX, endX), highX = std::max(f.posX, endX);
        const int32_t lowY = std::min(f.posY, endY), highY = std::max(f.posY, endY);
        for (int t = 0; t <= f.targetCount; ++t)
            if (f.boxMinX[t] < highX && lowX < f.boxMaxX[t] && f.boxMinY[t] < highY && lowY < f.boxMaxY[t])
                c.nearTargets[c.nearCount++] = t;
    }
    c.position = packPosition(f.posX, f.posY);
    c.step = static_cast<uint64_t>(static_cast<int64_t>(stepY) * (int64_t{1} << 32) + stepX);
    c.topRow = 0;
    c.bottomRow = c.view;
    c.floorRow = c.view;
    c.reachedTop = 0;
    c.split = -1;
    c.floorHeight = carry.floorHeight;
    c.ceilingHeight = carry.ceilingHeight;
    c.floorColourMap = nullptr;
    c.floorTexel = 0;
    c.texel = 0;
    c.ceilingSampled = false;
    c.carriedFloorColour = carry.floorColour;
    c.ceilingSide = ceilingSide;
    c.floorSide = g.rows[slot] + scratchPad;

    // The sector's silent first steps are taken as one move. Every tile they cross has both
    // surfaces, so what the last of them samples is all that the march keeps of them.
    const int lead = std::min(silentLeadOf(f, x), lastStep);
    if (lead > 0) {
        c.position -= static_cast<uint64_t>(lead) * c.step;
        const int tileRow = positionY(c.position) >> 16, tileColumn = positionX(c.position) >> 16;
        const int floorKind = floorTiles[tileRow][tileColumn];
        const uint8_t* floorHeights = blockedKindHeights[floorKind];
        c.floorRow = f.steps[lead].scale[floorHeights[texelAt(c.position)]] + static_cast<int>(f.steps[lead].floorBase);
        noteLastSample(c, floorKind, floorHeights, blockedKindHeights[ceilingTiles[tileRow][tileColumn]]);
    }

    // A ray crosses a tile in fifty fine steps or more: the kinds are looked up once per tile.
    for (int first = lead + 1; first <= lastStep;) {
        const TileRun tile = nextTileRun(c.position - c.step, first, lastStep, stepX, stepY);
        const int last = tile.last, floorKind = tile.floorKind;
        const uint8_t *floorHeights = tile.floorHeights, *ceilingHeights = tile.ceilingHeights;
        // A tile without a surface reuses the one last sampled; give up if that is unknown
        // (the steps so far paint the same whatever the column was handed).
        if ((!floorHeights && !c.floorColourMap && !carry.floorKnown) ||
            (!ceilingHeights && !c.ceilingSampled && !carry.ceilingKnown))
            return false;
        const bool full =
            !floorHeights    ? marchTile<FloorSurface::none>(f, c, first, last, floorHeights, ceilingHeights)
            : floorKind == 9 ? marchTile<FloorSurface::blocks>(f, c, first, last, floorHeights, ceilingHeights)
                             : marchTile<FloorSurface::bumps>(f, c, first, last, floorHeights, ceilingHeights);
        noteLastSample(c, floorKind, floorHeights, ceilingHeights);
        if (full) break;
        first = last + 1;
    }
    carry.floorHeight = static_cast<int16_t>(c.floorHeight);
    if (c.floorColourMap) {
        carry.floorColour = c.floorColourMap[c.floorTexel];
        carry.floorKnown = true;
    }
    carry.ceilingHeight = static_cast<int16_t>(c.ceilingHeight);
    if (c.ceilingSampled) carry.ceilingKnown = true;
    carry.ceilingColour = blockedBumpColours[c.texel];

    // The rows painted from the top and from the bottom; with the gap filled, all of them.
    const bool fill = c.bottomRow > 0 && c.topRow < c.bottomRow;
    if (fill) paintRows(c.floorSide, c.topRow, c.bottomRow, 85);
    // The top screen row of a drawn column is black: its whole block here.
    const int paintedTop = fill ? c.view : std::max({c.reachedTop, c.topRow - 1, k - 1});
    // One column out of the two sides.
    const int split = c.split >= 0 ? c.split : c.topRow;
    std::memcpy(c.floorSide, c.ceilingSide, static_cast<size_t>(split));
    std::memset(c.floorSide, 0, static_cast<size_t>(k));
    g.top[slot] = static_cast<int16_t>(paintedTop);
    g.bottom[slot] = static_cast<int16_t>(c.bottomRow + 1);
    g.view[slot] = static_cast<int16_t>(c.view);
    return true;
}

bool drawnColumn(const Frame& f, int x) {
    const int screenX = x / f.view->scale;
    return screenX >= 20 && screenX <= 299 && (screenX - 20) % f.detailStep == 0;
}

// Eight rows of eight columns, word i holding column i, turned into word r holding row r:
// three rounds that swap the off-diagonal halves, quarters and eighths of the 8 x 8 bytes.
inline void transpose8(uint64_t w[8]) {
    for (int i = 0; i < 4; ++i) {
        const uint64_t t = ((w[i] >> 32) ^ w[i + 4]) & 0x00000000FFFFFFFFull;
        w[i] ^= t << 32;
        w[i + 4] ^= t;
    }
    for (int i : {0, 1, 4, 5}) {
        const uint64_t t = ((w[i] >> 16) ^ w[i + 2]) & 0x0000FFFF0000FFFFull;
        w[i] ^= t << 16;
        w[i + 2] ^= t;
    }
    for (int i = 0; i < 8; i += 2) {
        const uint64_t t = ((w[i] >> 8) ^ w[i + 1]) & 0x00FF00FF00FF00FFull;
        w[i] ^= t << 8;
        w[i + 1] ^= t;
    }
}

// A chunk of the picture from its scratch, whole cache lines of rows at a time: eight rows
// of each eight columns turned from the scratch's columns into the picture's rows, and each
// row's word put out through a mask of the columns that painted it (all of them over most
// of the view).
void writeChunk(const Frame& f, const ChunkScratch& g, int chunk) {
    HighResRender& v = *f.view;
    struct Eight {
        uint64_t drawn = 0;
        int allTop = maxRows, allBottom = -1, allView = maxRows, lastRow = -1;
    } eights[chunkColumns / 8];
    int lastRow = -1;
    for (int e = 0; e < chunkColumns / 8; ++e) {
        Eight& h = eights[e];
        for (int i = 0; i < 8; ++i) {
            const int slot = e * 8 + i;
            if (g.view[slot] == notDrawn) continue;
            h.drawn |= uint64_t{0xFF} << (8 * i);
            h.allTop = std::min<int>(h.allTop, g.top[slot]);
            h.allBottom = std::max<int>(h.allBottom, g.bottom[slot]);
            h.allView = std::min<int>(h.allView, g.view[slot]);
            h.lastRow = std::max<int>(h.lastRow, g.view[slot]);
        }
        lastRow = std::max(lastRow, h.lastRow);
    }
    uint8_t* const corner = v.pixels + static_cast<size_t>(chunk) * chunkColumns;
    for (int from = 0; from <= lastRow; from += 8)
        for (int e = 0; e < chunkColumns / 8; ++e) {
            const Eight& h = eights[e];
            if (from > h.lastRow) continue;
            uint64_t w[8];
            for (int i = 0; i < 8; ++i) std::memcpy(&w[i], g.rows[e * 8 + i] + scratchPad + from, 8);
            transpose8(w);
            for (int y = from; y < from + 8 && y <= h.lastRow; ++y) {
                uint8_t* out = corner + static_cast<size_t>(y) * v.width + e * 8;
                uint64_t mask = h.drawn;
                if (y > h.allTop && (y < h.allBottom || y > h.allView)) {
                    mask = 0;
                    for (int i = 0; i < 8; ++i) {
                        const int slot = e * 8 + i;
                        if (y <= g.top[slot] || (y >= g.bottom[slot] && y <= g.view[slot]))
                            mask |= uint64_t{0xFF} << (8 * i);
                    }
                }
                uint64_t row = w[y - from];
                if (mask != ~uint64_t{0}) {
                    uint64_t was;
                    std::memcpy(&was, out, 8);
                    row = (row & mask) | (was & ~mask);
                }
                std::memcpy(out, &row, 8);
            }
        }
}

// Fine columns first..end-1 in order, all in one chunk, into its scratch; returns the first
// it could not render (end: none).
int renderColumns(const Frame& f, int first, int end, Carry& carry, ChunkScratch& g) {
    alignas(64) uint8_t ceilingSide[sideBytes];
    const int chunkStart = first / chunkColumns * chunkColumns;
    for (int x = first; x < end; ++x) {
        const int slot = x - chunkStart;
        if (!drawnColumn(f, x)) {
            leaveAsItWas(g, slot);
            continue;
        }
        if (!renderColumn(f, x, carry, ceilingSide + scratchPad, g, slot)) return x;
    }
    return end;
}

// Columns first..end-1 of a chunk are left as they were.
void leaveColumns(ChunkScratch& g, int first, int end) {
    for (int x = first; x < end; ++x) leaveAsItWas(g, x % chunkColumns);
}

// The chunk's columns outside first..end-1 are not the view's: left as they were.
void markOutside(ChunkScratch& g, int chunk, int first, int end) {
    leaveColumns(g, chunk * chunkColumns, first);
    leaveColumns(g, end, (chunk + 1) * chunkColumns);
}

// One turn of a spin wait: tells the core a loop is waiting, so it spins cheaply.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

void buildBias(HighResRender& v) {
    // floorBias[i] = N \ i + 90 with N = 64 * eyeHeight + 4000 as the last altitude step
    // left it, so entry 1 gives N back. In fine rows at fine step s (distance s / K):
    // K * (N \ (s / K) + 90), taken as (N * K * K) \ s + 90 * K with the same truncation;
    // at K = 1 that is the exact table. Likewise for the ceiling (- 110).
    const int k = v.scale;
    const int32_t floorN = floorBias[1] - 90, ceilingN = ceilingBias[1] + 110;
    for (int s = 1; s <= exactSteps * k; ++s) {
        v.floorBias[s] = floorN * k * k / s + 90 * k;
        v.ceilingBias[s] = ceilingN * k * k / s - 110 * k;
    }
    v.biasSourceFloor = floorBias[1];
    v.biasSourceCeiling = ceilingBias[1];
    v.biasBuilt = true;
}

// The view's fine columns, in chunks of whole cache lines of the picture's rows and, inside
// a chunk, in groups of eight.
constexpr int groupColumns = 8;
struct ColumnSpans {
    int firstColumn, endColumn;
    int firstChunk, chunks;
    int firstGroup, groups;

    explicit ColumnSpans(int k)
        : firstColumn(20 * k),
          endColumn(300 * k),
          firstChunk(firstColumn / chunkColumns),
          chunks((endColumn + chunkColumns - 1) / chunkColumns - firstChunk),
          firstGroup(firstColumn / groupColumns),
          groups((endColumn + groupColumns - 1) / groupColumns - firstGroup) {}
    // The view's columns in the i-th chunk, begin..end-1.
    void chunk(int i, int& begin, int& end) const {
        begin = std::max(firstColumn, (firstChunk + i) * chunkColumns);
        end = std::min(endColumn, (firstChunk + i + 1) * chunkColumns);
    }
    void group(int gi, int& begin, int& end) const {
        begin = std::max(firstColumn, (firstGroup + gi) * groupColumns);
        end = std::min(endColumn, (firstGroup + gi + 1) * groupColumns);
    }
};

// The per-render tables the march reads, filled by gatherFrame; they live on the caller's
// stack, so a render allocates nothing.
struct FrameTables {
    StepInfo steps[exactSteps * maxViewScale + 1];
    std::atomic<int> silentLeads[280 / sectorScreenColumns + 1];
};

// Everything one render reads of the game and of the view's tables, gathered once before the
// columns start.
void gatherFrame(HighResRender& v, Frame& f, FrameTables& tables) {
    const int k = v.scale;
    // The biases follow the altitude: rebuilt only when the exact tables moved.
    if (!v.biasBuilt || v.biasSourceFloor != floorBias[1] || v.biasSourceCeiling != ceilingBias[1]) buildBias(v);
    static const bool fixedTablesMade = (makeFixedTables(), true);
    (void)fixedTablesMade;

    f.view = &v;
    f.posX = posX;
    f.posY = posY;
    f.lastStep = exactSteps * k;
    f.targetCount = targetCount;
    for (int t = 0; t <= targetCount; ++t) {
        f.boxMinX[t] = targets[t].x - 900;
        f.boxMaxX[t] = targets[t].x + 900;
        f.boxMinY[t] = targets[t].y - 900;
        f.boxMaxY[t] = targets[t].y + 900;
    }
    // Screen column x looks along heading + 160 - x; fine column X along (heading + 160) - X / K.
    f.firstAngle = (heading + 160) * k;
    f.detailStep = detailStep;
    f.firstColumn = 20 * k;
    // What a step takes from the distance alone, once per render instead of once per column.
    for (int s = 1; s <= f.lastStep; ++s)
        tables.steps[s] = StepInfo{&v.heightScale[static_cast<size_t>(s) * 128], v.floorBias[s] - eyeHeight * k,
                                   -eyeHeight * k - v.ceilingBias[s], v.shade[s], fixed.eightOf + v.shade[s]};
    f.steps = tables.steps;
    for (std::atomic<int>& lead : tables.silentLeads) lead.store(-1, std::memory_order_relaxed);
    f.silentLeads = tables.silentLeads;
}

// What the exact renderer's first column starts from.
Carry carryFromLastSample() {
    Carry start;
    start.floorHeight = lastSample.floorHeight;
    start.floorColour = lastSample.floorColour;
    start.ceilingHeight = lastSample.ceilingHeight;
    start.ceilingColour = lastSample.ceilingColour;
    return start;
}

// One thread: chunk after chunk, the carry running on from each column to the next.
void renderInOrder(const Frame& f, const ColumnSpans& spans, Carry carry) {
    for (int i = 0; i < spans.chunks; ++i) {
        int begin, end;
        spans.chunk(i, begin, end);
        markOutside(threadScratch, spans.firstChunk + i, begin, end);
        renderColumns(f, begin, end, carry, threadScratch);
        writeChunk(f, threadScratch, spans.firstChunk + i);
    }
}

// What a group of columns left: the carry after its last column, or where it stopped for
// want of one.
struct GroupResult {
    Carry carry;
    int stoppedAt;
};

// A chunk as the threads share it out.
struct ChunkWork {
    std::atomic<ChunkScratch*> scratch{nullptr};  // the taker's, once it has taken it
    std::atomic<int> claimed{0}, done{0};         // groups
    int firstGroup = 0, groups = 0;
};

// What the threads of one shared render have in common. The task handed to the pool holds
// only a reference to it, so handing it over allocates nothing.
struct SharedRender {
    const Frame& f;
    const ColumnSpans& spans;
    const Carry& start;
    GroupResult* results;  // by group
    ChunkWork work[320 * maxViewScale / chunkColumns + 1];
    std::atomic<int> nextChunk{0};

    SharedRender(const Frame& frame, const ColumnSpans& columnSpans, const Carry& first, GroupResult* groupResults)
        : f(frame), spans(columnSpans), start(first), results(groupResults) {
        for (int gi = 0; gi < spans.groups; ++gi) {
            int begin, end;
            spans.group(gi, begin, end);
            ChunkWork& w = work[begin / chunkColumns - spans.firstChunk];
            if (w.groups++ == 0) w.firstGroup = gi;
        }
    }
};

// Waits for a few microseconds at most: what another thread has left of one group.
void awaitGroups(const ChunkWork& w) {
    for (int spins = 0; w.done.load(std::memory_order_acquire) < w.groups; ++spins) {
        spinPause();
        if (spins % 1024 == 1023) std::this_thread::yield();
    }
}

// One thread's part of a shared render.
void renderSharePart(SharedRender& r) {
    // The carry runs on from a group to the next while a thread renders them in order;
    // any other group starts without it.
    int lastGroup = -2;
    Carry carry;
    auto renderGroup = [&](ChunkScratch& g, int gi) {
        int begin, end;
        r.spans.group(gi, begin, end);
        if (gi == 0) {
            carry = r.start;
        } else if (gi != lastGroup + 1) {
            carry = r.start;
            carry.floorKnown = carry.ceilingKnown = false;
        }
        const int stoppedAt = renderColumns(r.f, begin, end, carry, g);
        // Columns from a stop on wait for the carry.
        leaveColumns(g, stoppedAt, end);
        lastGroup = stoppedAt < end ? -2 : gi;
        r.results[gi].stoppedAt = stoppedAt;
        r.results[gi].carry = carry;
    };
    // Take whole chunks while there are any, into this thread's own scratch.
    for (int c; (c = r.nextChunk.fetch_add(1)) < r.spans.chunks;) {
        ChunkWork& w = r.work[c];
        int begin, end;
        r.spans.chunk(c, begin, end);
        markOutside(threadScratch, r.spans.firstChunk + c, begin, end);
        w.scratch.store(&threadScratch, std::memory_order_release);
        for (int g; (g = w.claimed.fetch_add(1)) < w.groups;) {
            renderGroup(threadScratch, w.firstGroup + g);
            w.done.fetch_add(1, std::memory_order_release);
        }
        // What others took of it is at most a group each.
        awaitGroups(w);
        writeChunk(r.f, threadScratch, r.spans.firstChunk + c);
    }
    // Then help the chunk furthest behind, a group at a time, into its taker's scratch.
    for (;;) {
        int behind = -1, most = 0;
        for (int c = 0; c < r.spans.chunks; ++c) {
            if (!r.work[c].scratch.load(std::memory_order_relaxed)) continue;
            const int left = r.work[c].groups - r.work[c].claimed.load(std::memory_order_relaxed);
            if (left > most) behind = c, most = left;
        }
        if (behind < 0) break;
        ChunkWork& w = r.work[behind];
        const int g = w.claimed.fetch_add(1);
        if (g >= w.groups) continue;
        renderGroup(*w.scratch.load(std::memory_order_acquire), w.firstGroup + g);
        w.done.fetch_add(1, std::memory_order_release);
    }
}

// The pool's threads: chunks of whole cache lines of the picture's rows, each put out by the
// thread that took it, so no two threads write one line. Once no chunk is left to take, a
// thread with nothing to do takes groups of the chunk furthest behind (a column's scratch is
// whole cache lines too), so the threads finish within a group of each other, not a chunk.
void renderShared(const Frame& f, const ColumnSpans& spans, const Carry& start, WorkerPool& pool,
                  GroupResult* results) {
    SharedRender shared(f, spans, start, results);
    pool.run(pool.threads(), [&shared](int) { renderSharePart(shared); });
}

// Hand each group what the one before it left. A group that stopped for want of it
// finishes here, from the column where it stopped (those before do not depend on the
// carry); one that did not takes from it only the halves it never sampled.
void finishStoppedGroups(const Frame& f, const ColumnSpans& spans, const Carry& start, const GroupResult* results) {
    Carry carry = start;
    for (int gi = 0; gi < spans.groups; ++gi) {
        int begin, end;
        spans.group(gi, begin, end);
        const GroupResult& r = results[gi];
        if (r.stoppedAt < end) {
            const int chunk = begin / chunkColumns;
            markOutside(threadScratch, chunk, r.stoppedAt, end);
            renderColumns(f, r.stoppedAt, end, carry, threadScratch);
            writeChunk(f, threadScratch, chunk);
            continue;
        }
        Carry next = r.carry;
        if (!r.carry.floorKnown) {
            next.floorHeight = carry.floorHeight;
            next.floorColour = carry.floorColour;
        }
        if (!r.carry.ceilingKnown) next.ceilingHeight = carry.ceilingHeight;
        next.floorKnown = next.ceilingKnown = true;
        carry = next;
    }
}

}  // namespace

std::unique_ptr<HighResRender> makeHighResRender(int scale) {
    assert(scale >= 1 && scale <= maxViewScale);
    auto v = std::make_unique<HighResRender>();
    const int k = scale;
    v->scale = k;
    v->width = 320 * k;
    v->height = 200 * k;
    const size_t bytes = static_cast<size_t>(v->width) * v->height;
    v->storage.reset(new uint8_t[bytes + 64]());
    const uintptr_t at = reinterpret_cast<uintptr_t>(v->storage.get());
    v->pixels = v->storage.get() + ((64 - at % 64) % 64);

    // heightScale(d, h) = -[80 h / d]; in fine rows at fine step s: -[K * 80 h / (s / K)],
    // that is -[80 h K K / s], rounded once, ties to even. K = 1 gives the exact table.
    const int steps = exactSteps * k;
    v->heightScale.assign(static_cast<size_t>(steps + 1) * 128, 0);
    for (int s = 1; s <= steps; ++s)
        for (int h = 1; h <= 127; ++h)
            v->heightScale[static_cast<size_t>(s) * 128 + h] =
                static_cast<int32_t>(-std::nearbyint(80.0 * h * (k * k) / s));

    // The exact step tables at 1/K of the angle: the angle a' / K heading units, the same
    // sine and cosine times the single-precision 0.1, wrapped with the same period as the
    // exact tables, and R(t * 65535) \ (5 K), a step of 1/K of the length. K = 1 is the
    // exact table.
    const double tenth = 0.1f;
    const double unit = std::atan(1.0) * 8 / 1800;
    const int period = 1800 * k, firstAngle = angleFirst * k, lastAngle = angleLast * k;
    std::vector<double> sines(period), cosines(period);
    for (int a = 0; a < period; ++a) {
        const double theta = a * unit / k;
        sines[a] = std::sin(theta) * tenth;
        cosines[a] = std::cos(theta) * tenth;
    }
    v->sinSteps.assign(lastAngle - firstAngle + 1, 0);
    v->cosSteps.assign(lastAngle - firstAngle + 1, 0);
    for (int a = firstAngle + 1; a <= lastAngle; ++a) {
        const int wrapped = ((a % period) + period) % period;
        v->sinSteps[a - firstAngle] = static_cast<int32_t>(std::lrint(sines[wrapped] * 65535)) / (5 * k);
        v->cosSteps[a - firstAngle] = static_cast<int32_t>(std::lrint(cosines[wrapped] * 65535)) / (5 * k);
    }

    // Shading adds s - 60 past step 60; at fine step s the distance is s / K steps and
    // the shade [s / K - 60], ties to even.
    v->shade.assign(steps + 1, 0);
    for (int s = 1; s <= steps; ++s)
        if (s > 60 * k) v->shade[s] = static_cast<int16_t>(std::nearbyint(static_cast<double>(s - 60 * k) / k));

    v->floorBias.assign(steps + 1, 0);
    v->ceilingBias.assign(steps + 1, 0);
    return v;
}

void renderHighResView(HighResRender& v, WorkerPool* pool) {
    Frame f;
    FrameTables tables;
    gatherFrame(v, f, tables);
    const Carry start = carryFromLastSample();
    const ColumnSpans spans(v.scale);
    // Without threads to share it among, and always at scale 1: in order, on this thread.
    if (!pool || pool->threads() == 1 || v.scale == 1) {
        renderInOrder(f, spans, start);
        return;
    }
    GroupResult results[320 * maxViewScale / groupColumns + 1];
    renderShared(f, spans, start, *pool, results);
    finishStoppedGroups(f, spans, start, results);
}
