#include "frontend/live/icon.h"

#include <cmath>

namespace {
// The picture on a 64 x 64 grid, so every size shows the same shapes: the ceiling's and
// the floor's edges as heights over the column.
double ceilingEdge(double x) { return 16.0 + 5.0 * std::sin(x * 0.21) + 3.0 * std::sin(x * 0.53 + 1.0); }
double floorEdge(double x) { return 46.0 + 4.0 * std::sin(x * 0.17 + 2.0) + 3.0 * std::sin(x * 0.61); }
}  // namespace

std::vector<uint32_t> iconPixels(int size) {
    if (size < 8) return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    const double unit = 64.0 / size;
    for (int row = 0; row < size; ++row)
        for (int col = 0; col < size; ++col) {
            const double x = (col + 0.5) * unit, y = (row + 0.5) * unit;
            uint32_t c = 0xFF0B1424;  // the dark of the cave ahead
            if (y < ceilingEdge(x)) c = y < ceilingEdge(x) - 6.0 ? 0xFF5A3A22 : 0xFF8A5A30;
            if (y > floorEdge(x)) c = y > floorEdge(x) + 6.0 ? 0xFF1E5A2A : 0xFF3C8C3A;
            const double tx = x - 44.0, ty = y - 26.0;
            if (tx * tx + ty * ty <= 16.0) c = 0xFFF04030;  // the target
            // The aim: a cross at the centre with a gap in the middle.
            const double ax = std::fabs(x - 32.0), ay = std::fabs(y - 32.0);
            if ((ax <= 1.0 && ay >= 3.0 && ay <= 9.0) || (ay <= 1.0 && ax >= 3.0 && ax <= 9.0)) c = 0xFFF0F0F0;
            pixels[static_cast<size_t>(row) * size + col] = c;
        }
    return pixels;
}
