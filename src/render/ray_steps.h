// How many fixed steps a ray takes before it crosses a boundary, shared by the exact and
// the high-resolution march: both then know each tile's run of steps up front.
#pragma once
#include <cstdint>

// A count past any march's last step: the ray never gets there.
constexpr int neverSteps = 1 << 20;

// The first step k >= 1 at which p - k * s leaves [low, high].
inline int firstStepOutside(int32_t p, int32_t s, int32_t low, int32_t high) {
    const int32_t next = p - s;
    if (next < low || next > high) return 1;
    if (s > 0) return (next - low) / s + 2;
    if (s < 0) return (high - next) / -s + 2;
    return neverSteps;
}

// Steps until a coordinate whose position inside its tile is `inside` (0..65535)
// crosses into the next tile when it moves by -s per step.
inline int stepsInTile(uint32_t inside, int32_t s) {
    if (s > 0) return static_cast<int>(inside / static_cast<uint32_t>(s)) + 1;
    if (s < 0) return static_cast<int>((65535u - inside) / static_cast<uint32_t>(-s)) + 1;
    return neverSteps;
}
