#include "render/render_view_fine.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/altitude.h"
#include "game/variables.h"
#include "render/ray_steps.h"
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

struct StepInfo {
    const int32_t* scale;  // heightScale row of this fine step
    int floorBase;         // floorBias - eyeHeight, in fine rows
    int ceilingBase;       // -eyeHeight - ceilingBias, in fine rows
    int shadeAdd;
};

// Everything one render reads, gathered before the columns start; the threads share it.
struct Frame {
    FineView* view;
    const StepInfo* steps;
    int32_t posX, posY;
    int lastStep;
    int32_t boxMinX[11], boxMaxX[11], boxMinY[11], boxMaxY[11];
    int targetCount;
    int firstAngle;  // the fine angle of fine column 0
    int detailStep;
};

struct ColumnState {
    int x, view;
    int32_t rayX, rayY;
    int32_t stepX, stepY;
    int topRow, bottomRow, floorRow;
    int floorHeight, ceilingHeight;
    const uint8_t* floorColourMap;
    int floorTexel;
    int texel;
    bool ceilingSampled;
    uint8_t* column;          // the scratch column
    int paintedTop;           // the last row of the run painted from the top
    int paintedBottom;        // the first row of the run painted from the bottom
    int nearCount;
    int32_t nearTargets[11];
};

// A column is painted into a scratch column of its own, rows one after the other, so a
// span is one short fill; groups of columns go out to the picture a row at a time.
inline void paintSpan(uint8_t* column, int top, int bottom, uint8_t colour) {
    int n = bottom - top + 1;
    if (n <= 0) return;
    uint8_t* p = column + top;
    // Most spans are a few rows: whole words, the last one overlapping the one before,
    // rather than a call to memset.
    const uint64_t word = 0x0101010101010101ull * colour;
    if (n >= 8) {
        for (; n > 8; n -= 8, p += 8) std::memcpy(p, &word, 8);
        std::memcpy(p + n - 8, &word, 8);
    } else if (n >= 4) {
        std::memcpy(p, &word, 4);
        std::memcpy(p + n - 4, &word, 4);
    } else if (n >= 2) {
        std::memcpy(p, &word, 2);
        std::memcpy(p + n - 2, &word, 2);
    } else {
        *p = colour;
    }
}

constexpr int groupColumns = 8;
constexpr int maxRows = 200 * maxViewScale;

// What a group of neighbouring columns painted: each column's rows 0..top and
// bottom..view; the rows between kept what the picture had.
struct Group {
    uint8_t rows[groupColumns][maxRows];
    int top[groupColumns], bottom[groupColumns], view[groupColumns];
};

// Where the texel under a position lies in the blocked layouts of the heights and colours.
inline int texelAt(uint32_t ux, uint32_t uy) {
    return blockedRow(texelIndex[(uy >> 8) & 255]) + blockedColumn(texelIndex[(ux >> 8) & 255]);
}

// The exact renderer's step, unchanged but for the finer tables and rows.
template <bool hasFloor, bool hasCeiling>
bool marchTile(const Frame& f, ColumnState& c, const Carry& in, int first, int last, const uint8_t* floorHeights,
               const uint8_t* floorColours, const uint8_t* ceilingHeights) {
    uint8_t* const column = c.column;
    int paintedTop = c.paintedTop, paintedBottom = c.paintedBottom;
    const int view = c.view;
    const int32_t stepX = c.stepX, stepY = c.stepY;
    int32_t rayX = c.rayX, rayY = c.rayY;
    int topRow = c.topRow, bottomRow = c.bottomRow, floorRow = c.floorRow;
    int floorHeight = c.floorHeight, ceilingHeight = c.ceilingHeight;
    int texel = c.texel;
    bool full = false;
    for (int step = first;; ++step) {
        rayX -= stepX;
        rayY -= stepY;
        const StepInfo& info = f.steps[step];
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
            paintSpan(column, topRow, ceilingRow, static_cast<uint8_t>(blockedBumpColours[texel] + info.shadeAdd));
            if (ceilingRow > paintedTop) paintedTop = ceilingRow;
            topRow = ceilingRow + 1;
        }
        if (floorRow < 0) floorRow = 0;
        if (bottomRow >= floorRow && view > floorRow) {
            if (ceilingRow > floorRow) floorRow = ceilingRow;
            int colour;
            if constexpr (hasFloor)
                colour = floorColours[texel];
            else
                colour = c.floorColourMap ? c.floorColourMap[c.floorTexel] : in.floorColour;
            colour += info.shadeAdd;
            for (int i = 0; i < c.nearCount; ++i) {
                const int t = c.nearTargets[i];
                if (f.boxMinX[t] < rayX && rayX < f.boxMaxX[t] && f.boxMinY[t] < rayY && rayY < f.boxMaxY[t])
                    colour = 255;
            }
            paintSpan(column, floorRow, bottomRow, static_cast<uint8_t>(colour));
            if (floorRow <= bottomRow && floorRow < paintedBottom) paintedBottom = floorRow;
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
    c.floorHeight = floorHeight;
    c.ceilingHeight = ceilingHeight;
    c.texel = texel;
    c.paintedTop = paintedTop;
    c.paintedBottom = paintedBottom;
    if constexpr (hasFloor) {
        c.floorColourMap = floorColours;
        c.floorTexel = texel;
    }
    if constexpr (hasCeiling) c.ceilingSampled = true;
    return full;
}

// One fine column; `carry` goes in as the previous column left it and comes out as this
// one leaves it. Returns false, having painted only what the column paints whatever it
// was handed, when it would need a half of `carry` that is not known.
bool renderColumn(const Frame& f, int x, Carry& carry, Group& g, int slot) {
    const FineView& v = *f.view;
    const int k = v.scale;
    const int angle = f.firstAngle - x;
    ColumnState c;
    c.x = x;
    c.view = viewBottom[x / k] * k + k - 1;
    c.stepX = v.sinSteps[angle - angleFirst * k];
    c.stepY = v.cosSteps[angle - angleFirst * k];
    const int lastStep = std::min({f.lastStep, firstStepOutside(f.posX, c.stepX, 65535, 1572000),
                                   firstStepOutside(f.posY, c.stepY, 65535, 1572000)});
    c.nearCount = 0;
    {
        const int32_t endX = f.posX - lastStep * c.stepX, endY = f.posY - lastStep * c.stepY;
        const int32_t lowX = std::min(f.posX, endX), highX = std::max(f.posX, endX);
        const int32_t lowY = std::min(f.posY, endY), highY = std::max(f.posY, endY);
        for (int t = 0; t <= f.targetCount; ++t)
            if (f.boxMinX[t] < highX && lowX < f.boxMaxX[t] && f.boxMinY[t] < highY && lowY < f.boxMaxY[t])
                c.nearTargets[c.nearCount++] = t;
    }
    c.rayX = f.posX;
    c.rayY = f.posY;
    c.topRow = 0;
    c.bottomRow = c.view;
    c.floorRow = c.view;
    c.floorHeight = carry.floorHeight;
    c.ceilingHeight = carry.ceilingHeight;
    c.floorColourMap = nullptr;
    c.floorTexel = 0;
    c.texel = 0;
    c.ceilingSampled = false;
    c.column = g.rows[slot];
    c.paintedTop = -1;
    c.paintedBottom = c.view + 1;

    for (int first = 1; first <= lastStep;) {
        const uint32_t ux = static_cast<uint32_t>(c.rayX - c.stepX), uy = static_cast<uint32_t>(c.rayY - c.stepY);
        const int row = (uy >> 16) & 255, column = (ux >> 16) & 255;
        const int last = std::min(lastStep, first - 1 + std::min(stepsInTile(ux & 0xFFFF, c.stepX),
                                                                 stepsInTile(uy & 0xFFFF, c.stepY)));
        const int floorKind = floorTiles[row][column], ceilingKind = ceilingTiles[row][column];
        const uint8_t* floorHeights = static_cast<unsigned>(floorKind) <= 9u ? blockedKindHeights[floorKind] : nullptr;
        const uint8_t* floorColours = floorKind == 9 ? blockedBlockColours : blockedBumpColours;
        const uint8_t* ceilingHeights =
            static_cast<unsigned>(ceilingKind) <= 9u ? blockedKindHeights[ceilingKind] : nullptr;
        // A tile without a surface reuses the one last sampled; give up if that is unknown
        // (the steps so far paint the same whatever the column was handed).
        if ((!floorHeights && !c.floorColourMap && !carry.floorKnown) ||
            (!ceilingHeights && !c.ceilingSampled && !carry.ceilingKnown))
            return false;
        bool full;
        if (floorHeights && ceilingHeights)
            full = marchTile<true, true>(f, c, carry, first, last, floorHeights, floorColours, ceilingHeights);
        else if (floorHeights)
            full = marchTile<true, false>(f, c, carry, first, last, floorHeights, floorColours, nullptr);
        else if (ceilingHeights)
            full = marchTile<false, true>(f, c, carry, first, last, nullptr, nullptr, ceilingHeights);
        else
            full = marchTile<false, false>(f, c, carry, first, last, nullptr, nullptr, nullptr);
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
    int top = c.paintedTop, bottom = c.paintedBottom;
    if (c.bottomRow > 0 && c.topRow < c.bottomRow) {
        paintSpan(c.column, c.topRow, c.bottomRow, 85);
        // The rows between the runs were a gap; now the whole column is painted.
        top = c.view;
    }
    // The top screen row of a drawn column is black: its whole block here.
    paintSpan(c.column, 0, k - 1, 0);
    g.top[slot] = std::max(top, k - 1);
    g.bottom[slot] = bottom;
    g.view[slot] = c.view;
    return true;
}

bool drawnColumn(const Frame& f, int x) {
    const int screenX = x / f.view->scale;
    return screenX >= 20 && screenX <= 299 && (screenX - 20) % f.detailStep == 0;
}

// Columns first..first+n-1 of the picture from the group, a row at a time. Rows every
// column of the group painted go out as one store of the whole group.
void writeGroup(const Frame& f, const Group& g, int first, int n) {
    FineView& v = *f.view;
    int allTop = maxRows, allBottom = -1, allView = maxRows, lastRow = -1;
    for (int i = 0; i < n; ++i) {
        allTop = std::min(allTop, g.top[i]);
        allBottom = std::max(allBottom, g.bottom[i]);
        allView = std::min(allView, g.view[i]);
        lastRow = std::max(lastRow, g.view[i]);
    }
    if (n < groupColumns) allTop = -1, allBottom = maxRows;
    for (int y = 0; y <= lastRow; ++y) {
        uint8_t* out = v.pixels + static_cast<size_t>(y) * v.width + first;
        if (y <= allTop || (y >= allBottom && y <= allView)) {
            uint8_t row[groupColumns];
            for (int i = 0; i < groupColumns; ++i) row[i] = g.rows[i][y];
            std::memcpy(out, row, groupColumns);
            continue;
        }
        for (int i = 0; i < n; ++i)
            if (y <= g.top[i] || (y >= g.bottom[i] && y <= g.view[i])) out[i] = g.rows[i][y];
    }
}

// Fine columns first..end-1 in order; returns the first it could not render (end: none),
// having written nothing of its group (a replay renders the group again).
int renderColumns(const Frame& f, int first, int end, Carry& carry) {
    Group g;
    for (int at = first; at < end; at += groupColumns) {
        const int n = std::min(groupColumns, end - at);
        for (int i = 0; i < n; ++i) {
            const int x = at + i;
            if (!drawnColumn(f, x)) {
                // Left as it was: no row of it is written.
                g.top[i] = -1;
                g.bottom[i] = maxRows;
                g.view[i] = -1;
                continue;
            }
            if (!renderColumn(f, x, carry, g, i)) return x;
        }
        writeGroup(f, g, at, n);
    }
    return end;
}

void buildBias(FineView& v) {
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

}  // namespace

std::unique_ptr<FineView> makeFineView(int scale) {
    assert(scale >= 1 && scale <= maxViewScale);
    auto v = std::make_unique<FineView>();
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

void renderFineView(FineView& v, WorkerPool* pool) {
    const int k = v.scale;
    if (!v.biasBuilt || v.biasSourceFloor != floorBias[1] || v.biasSourceCeiling != ceilingBias[1]) buildBias(v);

    Frame f;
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

    StepInfo steps[exactSteps * maxViewScale + 1];
    for (int s = 1; s <= f.lastStep; ++s)
        steps[s] = StepInfo{&v.heightScale[static_cast<size_t>(s) * 128], v.floorBias[s] - eyeHeight * k,
                            -eyeHeight * k - v.ceilingBias[s], v.shade[s]};
    f.steps = steps;

    Carry start;
    start.floorHeight = lastSample.floorHeight;
    start.floorColour = lastSample.floorColour;
    start.ceilingHeight = lastSample.ceilingHeight;
    start.ceilingColour = lastSample.ceilingColour;

    const int firstColumn = 20 * k, endColumn = 300 * k;
    if (!pool || pool->threads() == 1 || k == 1) {
        renderColumns(f, firstColumn, endColumn, start);
        return;
    }

    // Chunks of whole cache lines of the picture's rows, so no two threads write one line.
    const int firstChunk = firstColumn / chunkColumns;
    const int chunks = (endColumn + chunkColumns - 1) / chunkColumns - firstChunk;
    struct ChunkResult {
        Carry carry;
        int stoppedAt;
    };
    ChunkResult results[320 * maxViewScale / chunkColumns + 1];
    pool->run(chunks, [&](int i) {
        const int begin = std::max(firstColumn, (firstChunk + i) * chunkColumns);
        const int end = std::min(endColumn, (firstChunk + i + 1) * chunkColumns);
        Carry carry = start;
        if (i > 0) carry.floorKnown = carry.ceilingKnown = false;
        results[i].stoppedAt = renderColumns(f, begin, end, carry);
        results[i].carry = carry;
    });
    // Hand each chunk what the one before it left. A chunk that stopped for want of it
    // finishes here; one that did not takes from it only the halves it never sampled.
    Carry carry = start;
    for (int i = 0; i < chunks; ++i) {
        const int end = std::min(endColumn, (firstChunk + i + 1) * chunkColumns);
        const ChunkResult& r = results[i];
        if (r.stoppedAt < end) {
            // Replays the chunk from its start: its columns before the stop do not depend
            // on the carry, so they come out the same.
            const int begin = std::max(firstColumn, (firstChunk + i) * chunkColumns);
            renderColumns(f, begin, end, carry);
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
