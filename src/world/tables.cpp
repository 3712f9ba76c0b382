/*
 * Fills the arrays that the renderer and the terrain lookups index instead of calculating. The
 * three builders do not depend on one another, but buildScreenTables uses the frame buffer as
 * scratch space and wipes it, so it has to run before anything worth keeping is drawn.
 */
#include "world/tables.h"

#include <cmath>

#include "platform/screen.h"

int32_t rowOffset[200];
int16_t texelIndex[256];
int32_t texelRowOffset[256];
int16_t viewBottom[320];
int16_t heightScale[132][128];
int16_t floorBias[211];
int16_t ceilingBias[211];
int32_t tileOrigin[501];
double sinTableData[angleCount];
double cosTableData[angleCount];
int16_t sinStepData[angleCount];
int16_t cosStepData[angleCount];

void buildScreenTables() {
    for (int32_t y = 0; y < 200; ++y) rowOffset[y] = y * 320;
    const double texelWidth = 2.01f;
    // Dividing by slightly more than 2 keeps the last entry inside a 128-wide map: 255 / 2.01 is
    // 126.9 and rounds to 127, where 255 / 2 would round to 128.
    for (int b = 0; b < 256; ++b) {
        texelIndex[b] = static_cast<int16_t>(std::nearbyint(b / texelWidth));
        texelRowOffset[b] = texelIndex[b] * 128;
    }

    // The view's lower edge follows the marker circle around the compass, as drawn.
    for (auto& row : viewBottom) row = 179;
    drawCircle(25, 155, 24, 1);
    for (int c = 270; c <= 318; ++c) viewBottom[c] = 129;
    // The first circle pixel found going down is the upper arc; a column without one keeps 179.
    for (int c = 0; c <= 49; ++c)
        for (int y = 120; y <= 155; ++y)
            if (getPixel(c, y) == 1) {
                viewBottom[c] = static_cast<int16_t>(y);
                break;
            }
    clearScreen();
}

void buildProjectionTables() {
    // Row and column 0 are set to 0, which also avoids dividing by zero. Distance 40 and height
    // 100 give -200.
    for (int d = 0; d <= 131; ++d)
        for (int h = 0; h <= 127; ++h)
            heightScale[d][h] = (d == 0 || h == 0) ? 0 : static_cast<int16_t>(-std::nearbyint(80.0 * h / d));
    for (int32_t i = 0; i <= 500; ++i) tileOrigin[i] = i * 65536;
    for (int i = 0; i <= 210; ++i) floorBias[i] = ceilingBias[i] = 0;
}

void buildTrigTables() {
    const double tenth = 0.1f;
    const double unit = std::atan(1.0) * 8 / 1800;
    for (int a = 0; a <= 1799; ++a) {
        const double theta = a * unit;
        sinTableData[a - angleFirst] = std::sin(theta) * tenth;
        cosTableData[a - angleFirst] = std::cos(theta) * tenth;
    }
    // Angles past either end copy the full turn 1800 away, so the main loop must run first: -1
    // takes entry 1799.
    for (int a = -191; a <= -1; ++a) {
        sinTableData[a - angleFirst] = sinTable(a + 1800);
        cosTableData[a - angleFirst] = cosTable(a + 1800);
    }
    for (int a = 1800; a <= angleLast; ++a) {
        sinTableData[a - angleFirst] = sinTable(a - 1800);
        cosTableData[a - angleFirst] = cosTable(a - 1800);
    }
    // Entry -192 is never read and stays 0.
    sinTableData[0] = cosTableData[0] = 0.0;
    sinStepData[0] = cosStepData[0] = 0;
    // The division truncates: at 450 the sine entry 0.1 scales to 6554, giving a step of 1310.
    for (int a = -191; a <= angleLast; ++a) {
        sinStepData[a - angleFirst] = static_cast<int16_t>(static_cast<int32_t>(std::lrint(sinTable(a) * 65535)) / 5);
        cosStepData[a - angleFirst] = static_cast<int16_t>(static_cast<int32_t>(std::lrint(cosTable(a) * 65535)) / 5);
    }
}
