/*
 * Draws into an in-memory frame buffer of colour indices and maintains the colour table that gives
 * them meaning. Shapes go through plot or clipped row fills, and raw offsets through videoWrite.
 * Every write to the buffer also clears the matching view ownership, so new drawing code here must
 * do the same. Colours are set either by entry or through a sequential cursor shared by
 * dacBeginWrite and dacWrite.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"
#include "platform/view_ownership.h"

uint8_t frameBuffer[screenBytes];
uint8_t colourTable[256][3];
ScreenMode screenMode = ScreenMode::text;

namespace {
// The cursor of dacWrite: the entry, and which of its three components comes next.
int dacEntry = 0;
int dacComponent = 0;

inline void plot(int x, int y, uint8_t colour) {
    // A negative coordinate becomes a huge unsigned value, so one comparison per axis rejects both
    // sides.
    if (static_cast<unsigned>(x) < screenWidth && static_cast<unsigned>(y) < screenHeight) {
        frameBuffer[y * screenWidth + x] = colour;
        disownPixel(y * screenWidth + x);
    }
}

// The display's default colours after a mode switch: the 16 classic colours, then a grey
// ramp, then black. Only entries 0 (black) and 15 (white) matter to the game.
void loadDefaultColours() {
    static const uint8_t classic[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    std::memset(colourTable, 0, sizeof colourTable);
    std::memcpy(colourTable, classic, sizeof classic);
    for (int i = 0; i < 16; ++i) {
        // Scales 0..15 to 0..63: i = 5 gives 21 and i = 15 gives 63.
        const uint8_t g = static_cast<uint8_t>(i * 63 / 15);
        colourTable[16 + i][0] = colourTable[16 + i][1] = colourTable[16 + i][2] = g;
    }
}

// Midpoint ellipse with integer semi-axes; decisions scaled by 4 to stay integral.
void ellipseOutline(int cx, int cy, int64_t rx, int64_t ry, uint8_t colour) {
    auto four = [&](int64_t x, int64_t y) {
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        plot(cx + ix, cy + iy, colour);
        plot(cx - ix, cy + iy, colour);
        plot(cx + ix, cy - iy, colour);
        plot(cx - ix, cy - iy, colour);
    };
    // A flat ellipse is a line or a point: rx = 0 and ry = 3 give a vertical line of 7 pixels, and
    // two zero axes give one pixel.
    if (rx <= 0 || ry <= 0) {
        for (int64_t x = -std::max<int64_t>(rx, 0); x <= std::max<int64_t>(rx, 0); ++x)
            for (int64_t y = -std::max<int64_t>(ry, 0); y <= std::max<int64_t>(ry, 0); ++y)
                if (x == 0 || y == 0) plot(cx + static_cast<int>(x), cy + static_cast<int>(y), colour);
        return;
    }
    const int64_t rx2 = rx * rx, ry2 = ry * ry;
    int64_t x = 0, y = ry;
    // px and py hold 2 * ry2 * x and 2 * rx2 * y, updated by addition as x and y step.
    int64_t px = 0, py = 2 * rx2 * y;
    int64_t p = 4 * ry2 - 4 * rx2 * ry + rx2;
    // Where the curve is flatter, x advances on every step and p decides whether y drops. With
    // both axes 2, this loop plots (0, 2) and (1, 2) and leaves x = 2, y = 1.
    while (px < py) {
        four(x, y);
        ++x;
        px += 2 * ry2;
        if (p < 0) {
            p += 4 * (ry2 + px);
        } else {
            --y;
            py -= 2 * rx2;
            p += 4 * (ry2 + px - py);
        }
    }
    // The steep part tests a different midpoint, half a pixel right and one down, so p is computed
    // afresh. In the example with both axes 2 it starts at 36, and the loop plots (2, 1) and (2,
    // 0).
    p = ry2 * (2 * x + 1) * (2 * x + 1) + 4 * rx2 * (y - 1) * (y - 1) - 4 * rx2 * ry2;
    while (y >= 0) {
        four(x, y);
        --y;
        py -= 2 * rx2;
        if (p > 0) {
            p += 4 * (rx2 - py);
        } else {
            ++x;
            px += 2 * ry2;
            p += 4 * (rx2 - py + px);
        }
    }
}

int roundRadius(double r) { return static_cast<int>(std::nearbyint(r)); }
}  // namespace

void setGraphicsMode(ScreenMode mode) {
    screenMode = mode;
    if (mode == ScreenMode::graphics) {
        std::memset(frameBuffer, 0, sizeof frameBuffer);
        disownPixels(0, screenBytes);
        loadDefaultColours();
        // Starts the next sequence of dacWrite calls at the red of entry 0.
        dacEntry = dacComponent = 0;
    }
    // The text display is the terminal; the frame buffer is left as it was.
    resetTextLayer();
}

void clearScreen() {
    std::memset(frameBuffer, 0, sizeof frameBuffer);
    disownPixels(0, screenBytes);
    moveTextCursor(1, 1);
}

void setPixel(int x, int y, int colour) { plot(x, y, static_cast<uint8_t>(colour)); }

int getPixel(int x, int y) {
    if (static_cast<unsigned>(x) < screenWidth && static_cast<unsigned>(y) < screenHeight)
        return frameBuffer[y * screenWidth + x];
    // Reads as 0 off the screen, the same as a pixel of colour 0.
    return 0;
}

void drawLine(int x1, int y1, int x2, int y2, int colour) {
    const uint8_t c = static_cast<uint8_t>(colour);
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    // Bresenham's error term, with dy kept negative so one variable serves every direction. From
    // (0, 0) to (3, 1) it starts at 2 and the points are (0, 0), (1, 0), (2, 1), (3, 1); both ends
    // are drawn.
    int err = dx + dy;
    for (;;) {
        plot(x1, y1, c);
        if (x1 == x2 && y1 == y2) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void fillBox(int x1, int y1, int x2, int y2, int colour) {
    // Corners may come in any order and are inclusive. Columns 310 to 400 are cut to 310..319,
    // which is 10 bytes per row.
    const int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), screenWidth - 1);
    const int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), screenHeight - 1);
    // A box wholly beside the screen would give memset a negative length; one above or below it
    // simply runs no rows.
    if (left > right) return;
    for (int y = top; y <= bottom; ++y) {
        std::memset(frameBuffer + y * screenWidth + left, static_cast<uint8_t>(colour), right - left + 1);
        disownPixels(y * screenWidth + left, right - left + 1);
    }
}

void drawCircle(int cx, int cy, double r, int colour) {
    const int rx = roundRadius(r);
    // Adding 128 rounds the division to nearest: rx = 60 gives 12908 / 256 = 50.
    const int ry = (rx * 213 + 128) / 256;
    ellipseOutline(cx, cy, rx, ry, static_cast<uint8_t>(colour));
}

void drawCircle(int cx, int cy, double r, int colour, double aspect) {
    const int radius = roundRadius(r);
    int rx, ry;
    // The longer axis keeps the radius: radius 10 with aspect 2 gives rx = 5 and ry = 10.
    if (aspect <= 1.0) {
        rx = radius;
        ry = static_cast<int>(std::nearbyint(radius * aspect));
    } else {
        ry = radius;
        rx = static_cast<int>(std::nearbyint(radius / aspect));
    }
    ellipseOutline(cx, cy, rx, ry, static_cast<uint8_t>(colour));
}

void videoWrite(int32_t offset, int value) {
    // The unsigned cast rejects negative offsets along with those past the end.
    if (static_cast<uint32_t>(offset) < static_cast<uint32_t>(screenBytes)) {
        frameBuffer[offset] = static_cast<uint8_t>(value);
        disownPixel(offset);
    }
}

int videoRead(int32_t offset) {
    if (static_cast<uint32_t>(offset) < static_cast<uint32_t>(screenBytes)) return frameBuffer[offset];
    return 0;
}

void setPaletteEntry(int index, int red, int green, int blue) {
    // Indices wrap and components keep their low six bits, so index 257 means entry 1 and a
    // component of 64 becomes 0.
    uint8_t* entry = colourTable[index & 255];
    entry[0] = static_cast<uint8_t>(red & 63);
    entry[1] = static_cast<uint8_t>(green & 63);
    entry[2] = static_cast<uint8_t>(blue & 63);
}

void dacBeginWrite(int index) {
    dacEntry = index & 255;
    dacComponent = 0;
}

void dacWrite(int value) {
    colourTable[dacEntry][dacComponent] = static_cast<uint8_t>(value & 63);
    // Three writes complete one entry; after entry 255 the cursor returns to 0, so 768 writes
    // cover the table once.
    if (++dacComponent == 3) {
        dacComponent = 0;
        dacEntry = (dacEntry + 1) & 255;
    }
}
