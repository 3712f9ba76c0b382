#pragma once
#include <cstdint>

extern int32_t boxMinX[11], boxMaxX[11], boxMinY[11], boxMaxY[11];
extern int16_t hitTarget;

// What the last renderView painted in each column x it drew: rows 0..viewPaintedTop[x]
// (ceiling spans and the row-0 pixel; the whole column 0..viewBottom[x] when the gap
// between the surfaces was filled) and rows viewPaintedBottom[x]..viewBottom[x] (floor
// spans; viewBottom[x] + 1 when there were none). Every row it painted lies in one of the
// two runs, and every row outside both kept its earlier value. Columns that render did
// not draw keep the entries of an earlier render.
extern int16_t viewPaintedTop[320];
extern int16_t viewPaintedBottom[320];

void renderView();

// The march runs as three calls of its own, never inlined into renderView: the column
// (0), the sector's silent lead (1) and a step's rows (2). A build that suspends the game
// between frames instruments every function that can be on the stack at a present, which
// renderView is, and whatever is inlined into it runs at half speed there; natively a
// call per column costs nothing against the column's work. A frontend whose optimizer
// inlines any function with a single caller keeps these addresses, so that it cannot.
const void* marchCall(int which);
