/*
 * Builds square height maps by drawing shapes on the screen and reading the pixel colours back as
 * heights. The screen is the shared workspace, so each picture must be read back before the next
 * one covers it. Bumps and blocks are the exception: the blocks are drawn over the bumps after
 * those were read. Orienting comes last, once all the maps are filled.
 */
#include "world/height_maps.h"

#include <cmath>
#include <vector>

#include "platform/random.h"
#include "platform/screen.h"
#include "world/oriented_maps.h"

int16_t hillMap[128][128];
int16_t ridgeMap[128][128];
int16_t ridgeEndMap[128][128];
int16_t bumpMap[128][128];
int16_t blockMap[128][128];

namespace {
int roundHalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }

// Rows come first, so a pixel at (u, v) lands in map[v][u]. Whatever is drawn outside the 128 by
// 128 corner is left out.
void readBack(int16_t (&map)[128][128]) {
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) map[v][u] = static_cast<int16_t>(getPixel(u, v));
}

// Three rings one pixel apart close the gaps between neighbouring outlines.
void tripleCircle(int x, int y, double radius, int colour) {
    drawCircle(x, y, radius, colour);
    drawCircle(x, y + 1, radius, colour);
    drawCircle(x + 1, y + 1, radius, colour);
}

void tripleEllipse(int x, int y, double radius, int colour, double aspect) {
    drawCircle(x, y, radius, colour, aspect);
    drawCircle(x, y + 1, radius, colour, aspect);
    drawCircle(x + 1, y + 1, radius, colour, aspect);
}

// Drawn before the rings, which paint over it; the box stays visible only where no ring reaches.
void backgroundWithCentreBox() {
    fillBox(0, 0, 127, 127, 1);
    fillBox(60, 60, 70, 70, 66);
}

// The ring divisor shrinks by 5% per ring, in single precision, down to 0.8.
float nextDivisor(float d) {
    // From 5.0 this goes 4.75, 4.5125 and so on, and reaches the floor after 36 rings.
    d = d * 0.95f;
    if (!(d > 0.8f)) d = 0.8f;
    return d;
}

void drawHills() {
    clearScreen();
    backgroundWithCentreBox();
    // The colour is the height: 66 / 5 gives 13 in the middle, and 3 / 5 rounds to 1 at radius 63.
    for (int i = 0; i <= 63; ++i) tripleCircle(64, 64, i, roundHalfEven((66 - i) / 5.0));
    readBack(hillMap);
}

void drawRidge() {
    clearScreen();
    const int r1 = roundHalfEven(randomUnit() * 20);
    const int r2 = roundHalfEven(randomUnit() * 20);
    backgroundWithCentreBox();
    float d = 5.0f;
    const double shrink = 0.8f;
    // Runs from the widest ring inward, so higher inner rings overwrite lower outer ones. The
    // height climbs from 1 at radius 63 to 82 at radius 0, steeply near the middle as the divisor
    // shrinks.
    for (int i = 63; i >= 0; --i) {
        const int k = roundHalfEven((66 - i) / static_cast<double>(d));
        tripleCircle(64, 0, i, k);
        tripleCircle(64, 128, i, k);
        const int a = roundHalfEven(i * shrink);
        // r2 both shifts the first extra hill and narrows the second. With r2 = 12, i = 63 gives a
        // = 50 and b = 38, while i = 10 gives 8 - 12, which is raised to 0 and not drawn.
        int b = roundHalfEven(i * shrink - r2);
        if (b < 0) b = 0;
        if (a > 1) tripleCircle(r2 + 54, 40, a, k);
        if (b > 1) tripleCircle(r1 + 54, 84, b, k);
        d = nextDivisor(d);
    }
    readBack(ridgeMap);
}

void drawRidgeEnd() {
    // No clearScreen() here: the background box covers the whole area that is read back.
    backgroundWithCentreBox();
    float d = 5.0f;
    for (int i = 63; i >= 0; --i) {
        const int k = roundHalfEven((65 - i) / static_cast<double>(d));
        tripleEllipse(64, 0, 2 * i, k, 2);
        d = nextDivisor(d);
    }
    readBack(ridgeEndMap);
}

// Draws on top of whatever is on the screen, so the bumps remain between the discs and blocks.
void drawBlocks() {
    for (int n = 0; n <= 20; ++n) {
        const int r = roundHalfEven(randomUnit() * 20);
        const int cx = roundHalfEven(randomUnit() * 87 + 20);
        const int cy = roundHalfEven(randomUnit() * 87 + 20);
        for (int rho = 0; rho <= r; ++rho) {
            drawCircle(cx, cy, rho, 128);
            drawCircle(cx + 1, cy, rho, 128);
            drawCircle(cx + 1, cy + 1, rho, 128);
        }
    }
    for (int n = 0; n <= 20; ++n) {
        const int w = roundHalfEven(randomUnit() * 10 + 6);
        const int h = roundHalfEven(randomUnit() * 10 + 6);
        const int x = roundHalfEven(randomUnit() * 116 + 10);
        const int y = roundHalfEven(randomUnit() * 116 + 10);
        const int c = roundHalfEven(randomUnit() * 10 + 138);
        // A block near the right or lower edge can run past 127; that part is not read back. The
        // smaller box inside it is one level higher, which leaves a one-pixel step around the
        // block.
        fillBox(x, y, x + w, y + h, c);
        fillBox(x + 1, y + 1, x + w - 1, y + h - 1, c + 1);
    }
    readBack(blockMap);
}
}  // namespace

// Draws each bump as a cone: at a given level its circle has radius top - level. A top of 10 over
// a base of 4 starts with radius 6 and closes to 0 at level 10.
void drawBumps(int colourScale, int levelSpread, int lastBump, int baseLevel) {
    // Each bump is drawn at its place and one tile width away in all eight directions,
    // so the map wraps seamlessly at every tile edge.
    static const int copies[18][2] = {{0, 0},       {1, 0},       {128, 0},    {129, 0},     {-128, 0},
                                      {-127, 0},    {0, 128},     {1, 128},    {0, -128},    {1, -128},
                                      {128, 128},   {129, 128},   {-128, -128}, {-127, -128}, {-128, 128},
                                      {-127, 128},  {128, -128},  {129, -128}};
    // lastBump is the last index, not a count, so it must not exceed 1000.
    std::vector<Bump> bumpList(1001);
    fillBox(0, 0, 127, 127, 4);
    for (int n = 0; n <= lastBump; ++n) {
        Bump& bump = bumpList[n];
        bump.x = static_cast<int16_t>(roundHalfEven(randomUnit() * 127));
        bump.y = static_cast<int16_t>(roundHalfEven(randomUnit() * 127));
        bump.top = static_cast<int16_t>(roundHalfEven(baseLevel + randomUnit() * levelSpread));
    }
    // Levels are the outer loop, so every bump's lower circles are down before any higher ones,
    // and a low slope never covers a neighbour's peak.
    for (int level = baseLevel; level <= 63; ++level)
        for (int n = 0; n <= lastBump; ++n) {
            const Bump& bump = bumpList[n];
            if (bump.top < level) continue;
            // Each place is listed twice, one pixel apart in x, to thicken the outline.
            for (const auto& offset : copies)
                drawCircle(bump.x + offset[0], bump.y + offset[1], bump.top - level, colourScale * level);
        }
}

void buildHeightMaps() {
    drawHills();
    drawRidge();
    drawRidgeEnd();
    clearScreen();
    // A colour scale of 1 makes the colour equal the level. This draws 501 bumps; a randomUnit()
    // of 0.5 gives a top of 9.
    drawBumps(1, 10, 500, 4);
    readBack(bumpMap);
    // Must follow the bump read-back, with no clearing in between, since blockMap takes the bumps
    // as its ground.
    drawBlocks();
    clearScreen();
    orientHeightMaps();
}
