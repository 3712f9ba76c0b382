#include "world/oriented_maps.h"

#include <algorithm>

#include "world/height_maps.h"
#include "world/terrain.h"

namespace {
// hill (kinds 1, 2), ridge, ridge across, ridge end, and its three other orientations, flat.
uint8_t blockedLayouts[8][128 * 128];
uint8_t heightWindows[8][heightWindowBytes];
}  // namespace

const uint8_t* blockedKindHeights[10] = {nullptr,           blockedLayouts[0], blockedLayouts[0], blockedLayouts[1],
                                         blockedLayouts[2], blockedLayouts[3], blockedLayouts[4], blockedLayouts[5],
                                         blockedLayouts[6], blockedLayouts[7]};
const uint8_t* kindHeightWindows[10] = {nullptr,          heightWindows[0], heightWindows[0], heightWindows[1],
                                        heightWindows[2], heightWindows[3], heightWindows[4], heightWindows[5],
                                        heightWindows[6], heightWindows[7]};
uint8_t blockedBumpColours[128 * 128], blockedBlockColours[128 * 128];

void orientHeightMaps() {
    static const int kindOfLayout[8] = {1, 3, 4, 5, 6, 7, 8, 9};
    static uint8_t plain[8][128][128];  // the layouts by (v, u), for the windows
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) {
            const int blocked = blockedRow(v) + blockedColumn(u);
            for (int l = 0; l < 8; ++l)
                blockedLayouts[l][blocked] = plain[l][v][u] = static_cast<uint8_t>(kindHeight(kindOfLayout[l], u, v));
            blockedBumpColours[blocked] = static_cast<uint8_t>(bumpMap[v][u]);
            blockedBlockColours[blocked] = static_cast<uint8_t>(blockMap[v][u]);
        }
    for (int l = 0; l < 8; ++l) {
        uint8_t* const windows = heightWindows[l];
        // Level 1 from the texels, a row at a time: the highest of four along u, then of
        // four of those along v.
        uint8_t across[128][64];
        for (int v = 0; v < 128; ++v)
            for (int i = 0; i < 64; ++i) {
                const int u = 2 * i;
                across[v][i] = std::max(std::max(plain[l][v][u], plain[l][v][u + 1]),
                                        u + 2 < 128 ? std::max(plain[l][v][u + 2], plain[l][v][u + 3]) : uint8_t{0});
            }
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i) {
                const int v = 2 * j;
                uint8_t highest = std::max(across[v][i], across[v + 1][i]);
                if (v + 2 < 128) highest = std::max({highest, across[v + 2][i], across[v + 3][i]});
                windows[heightWindowAt(1, 2 * i, v)] = highest;
            }
        // Each higher level from the one below: a window twice as wide is the four windows
        // of the level below that start at its corner and halfway along each side.
        for (int level = 2; level <= heightWindowLevels; ++level) {
            const int spacing = 1 << level;
            for (int v = 0; v < 128; v += spacing)
                for (int u = 0; u < 128; u += spacing) {
                    uint8_t highest = 0;
                    for (int wv = v; wv < std::min(v + 2 * spacing, 128); wv += spacing)
                        for (int wu = u; wu < std::min(u + 2 * spacing, 128); wu += spacing)
                            highest = std::max(highest, windows[heightWindowAt(level - 1, wu, wv)]);
                    windows[heightWindowAt(level, u, v)] = highest;
                }
        }
    }
}
