/*
 * Lays out the stick marker as rectangles in the view's pixels and draws nothing itself.
 * stickMarker sizes the frame first, because the bands, the rest position and the dot are all
 * mapped into it by toPixel. The two flags come from the driver coordinates instead, so pixel
 * rounding cannot affect them.
 */
#include "frontend/live/stick_marker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// At 349 the quotient 1.45 rounds to 1, no turn; at 350, 1.5 rounds to 2.
bool stickTurns(int driverX) { return std::abs(std::lrint((driverX - 320) / 20.0)) > 1; }
bool stickMoves(int driverY) { return std::abs(driverY - 100) > 5; }

namespace {
// A driver coordinate to the frame's pixel along one side: the range's ends on the first
// and last pixel.
int toPixel(int v, int low, int high, int start, int size) {
    // At least 1, so an empty range does not divide by zero.
    const int span = std::max(1, high - low);
    const double t = static_cast<double>(std::clamp(v, low, high) - low) / span;
    return start + static_cast<int>(std::lrint(t * (size - 1)));
}
}  // namespace

StickMarkerShape stickMarker(int driverX, int driverY, const ViewRect& view, const DriverRange& range) {
    StickMarkerShape m;
    const int side = std::max(24, view.w / 8);
    const int margin = std::max(2, view.w / 80);
    if (view.w < side + 2 * margin || view.h < side + 2 * margin) return m;
    m.frame = {view.x + margin, view.y + margin, side, side};
    const MarkerBox& f = m.frame;
    auto px = [&](int x) { return toPixel(x, range.xMin, range.xMax, f.x, f.w); };
    auto py = [&](int y) { return toPixel(y, range.yMin, range.yMax, f.y, f.h); };

    const int restLeft = px(turnRestMinX), restRight = px(turnRestMaxX);
    // Both end pixels belong to the band, hence the + 1.
    m.turnRest = {restLeft, f.y, restRight - restLeft + 1, f.h};
    const int restTop = py(speedRestMinY), restBottom = py(speedRestMaxY);
    m.speedRest = {f.x, restTop, f.w, restBottom - restTop + 1};
    m.centreX = px(stickCentreX);
    m.centreY = py(stickCentreY);

    const int dot = std::max(3, side / 10) | 1;  // odd, so it has a middle pixel
    // At the range's ends the dot stops at the frame's edge, so its middle is then up to dot / 2
    // pixels off the stick's place.
    const int sx = std::clamp(px(driverX) - dot / 2, f.x, f.x + f.w - dot);
    const int sy = std::clamp(py(driverY) - dot / 2, f.y, f.y + f.h - dot);
    m.stick = {sx, sy, dot, dot};
    m.turning = stickTurns(driverX);
    m.moving = stickMoves(driverY);
    return m;
}
