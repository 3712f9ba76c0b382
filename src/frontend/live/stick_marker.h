// Where the stick sits, drawn by a frontend over its picture (never into the frame
// buffer): a small square standing for the driver's whole range, the two bands where
// the stick neither turns nor moves the craft, the rest position, and a dot for the stick.
// Framework-free, in the frontend's own pixels, so the window and the browser draw the same.
#pragma once
#include "frontend/live/gamepad.h"
#include "frontend/live/view_fit.h"

// Positions that do not turn the craft: the turn rate (x - 320) / 20, rounded halves to
// even, is -1, 0 or 1 there. Positions that neither fly forward nor back: |y - 100| <= 5.
constexpr int turnRestMinX = 291, turnRestMaxX = 349;
constexpr int speedRestMinY = 95, speedRestMaxY = 105;
bool stickTurns(int driverX);
bool stickMoves(int driverY);

struct MarkerBox {
    int x = 0, y = 0, w = 0, h = 0;
};

struct StickMarkerShape {
    MarkerBox frame;      // the driver's whole range; empty when there is no room
    MarkerBox turnRest;   // a column: the positions that do not turn
    MarkerBox speedRest;  // a row: the positions that do not move
    int centreX = 0, centreY = 0;  // the rest position (320, 100)
    MarkerBox stick;      // the dot, centred on the stick's place, inside the frame
    bool turning = false, moving = false;  // the stick is outside its band
};

// The marker for a driver at (driverX, driverY) in the top left corner of `view` (the
// picture's place in the frontend's output), sized by the view: a square of an eighth of
// its width, at least 24 pixels, nothing when the view is smaller than that.
StickMarkerShape stickMarker(int driverX, int driverY, const ViewRect& view, const DriverRange& range = {});
