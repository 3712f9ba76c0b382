// The pointer device: one driver entry point with the classic function numbers, the
// named wrappers the game uses, and the feed a frontend drives it with.
#pragma once
#include <cstdint>

struct MouseRegisters {
    int16_t ax, bx, cx, dx;
};

// Functions 0 (reset), 1 (show), 2 (hide), 3 (status), 4 (set position),
// 7 (horizontal range), 8 (vertical range).
MouseRegisters mouseCall(int16_t ax, int16_t bx, int16_t cx, int16_t dx);

struct MouseState {
    int16_t left;   // -1 pressed, 0 not
    int16_t right;  // -1 pressed, 0 not
    int16_t x;
    int16_t y;
};

int16_t mouseReset();
void mouseShow();
void mouseHide();
MouseState mouseStatus();
void mouseSetPosition(int x, int y);
void mouseSetRange(int xMin, int yMin, int xMax, int yMax);

// Frontend side.
void pointerInstall(bool present);         // plug the device in (or not); driver state reset
void pointerMoveTo(int x, int y);          // absolute, kept inside the ranges
void pointerMoveBy(int dx, int dy);        // relative, kept inside the ranges
void pointerSetButtons(int buttonBits);    // bit 0 left, bit 1 right
struct PointerDriver {
    bool present;
    int x, y;
    int xMin, xMax, yMin, yMax;
    int buttons;
    int hideCount;
};
extern PointerDriver pointerDriver;
