// The 320 x 200 frame buffer of colour indices, its 256-entry colour table, and drawing.
// Everything is clipped to the screen silently.
#pragma once
#include <cstdint>

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;
constexpr int screenBytes = screenWidth * screenHeight;

enum class ScreenMode { graphics, text };

extern uint8_t frameBuffer[screenBytes];
// 6-bit red, green, blue per entry.
extern uint8_t colourTable[256][3];
extern ScreenMode screenMode;

void setGraphicsMode(ScreenMode mode);
void clearScreen();
void setPixel(int x, int y, int colour);
int getPixel(int x, int y);
void drawLine(int x1, int y1, int x2, int y2, int colour);
void fillBox(int x1, int y1, int x2, int y2, int colour);
// Ellipse outline; r is rounded (ties to even) first. Without aspect the vertical radius
// is (r * 213 + 128) / 256.
void drawCircle(int cx, int cy, double r, int colour);
void drawCircle(int cx, int cy, double r, int colour, double aspect);
void videoWrite(int32_t offset, int value);
int videoRead(int32_t offset);

void setPaletteEntry(int index, int red, int green, int blue);
void dacBeginWrite(int index);
void dacWrite(int value);
