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
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) {
            const int blocked = blockedRow(v) + blockedColumn(u);
            for (int l = 0; l < 8; ++l)
                blockedLayouts[l][blocked] = static_cast<uint8_t>(kindHeight(kindOfLayout[l], u, v));
            blockedBumpColours[blocked] = static_cast<uint8_t>(bumpMap[v][u]);
            blockedBlockColours[blocked] = static_cast<uint8_t>(blockMap[v][u]);
        }
    for (int l = 0; l < 8; ++l)
        for (int level = 1; level <= heightWindowLevels; ++level) {
            const int spacing = 1 << level;
            for (int v = 0; v < 128; v += spacing)
                for (int u = 0; u < 128; u += spacing) {
                    int highest = 0;
                    for (int wv = v; wv < std::min(v + 2 * spacing, 128); ++wv)
                        for (int wu = u; wu < std::min(u + 2 * spacing, 128); ++wu)
                            highest = std::max<int>(highest, blockedLayouts[l][blockedRow(wv) + blockedColumn(wu)]);
                    heightWindows[l][heightWindowAt(level, u, v)] = static_cast<uint8_t>(highest);
                }
        }
}
