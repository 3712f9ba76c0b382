// The height windows the renderer bounds groups of rays with.
#include <gtest/gtest.h>

#include <algorithm>

#include "world/height_maps.h"
#include "world/oriented_maps.h"
#include "world/terrain.h"

namespace {

// Every texel is under the window of every box narrower than 2^level that holds it, in
// every kind's orientation: the box's lowest corner is 0..2^level - 1 texels before the
// texel on each axis. Heights change from texel to texel, so a window that lost a row or
// column of its texels, or a kind read in the wrong orientation, falls short somewhere.
TEST(HeightWindows, EveryTexelIsUnderTheWindowOfEveryNarrowBoxHoldingIt) {
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) {
            hillMap[v][u] = static_cast<int16_t>((u * 37 + v * 101) % 128);
            ridgeMap[v][u] = static_cast<int16_t>((u * 53 + v * 29 + 7) % 128);
            ridgeEndMap[v][u] = static_cast<int16_t>((u * 11 + v * 83 + 3) % 128);
        }
    orientHeightMaps();
    int failures = 0;
    for (int kind = 1; kind <= 9 && failures < 5; ++kind)
        for (int level = 1; level <= heightWindowLevels; ++level) {
            const int narrower = (1 << level) - 1;
            for (int v = 0; v < 128; ++v)
                for (int u = 0; u < 128; ++u)
                    for (const int cornerU : {std::max(0, u - narrower), u})
                        for (const int cornerV : {std::max(0, v - narrower), v}) {
                            const int window = kindHeightWindows[kind][heightWindowAt(level, cornerU, cornerV)];
                            if (window < kindHeight(kind, u, v) && ++failures <= 5)
                                ADD_FAILURE() << "kind " << kind << " level " << level << " texel (" << u << ", "
                                              << v << ") height " << kindHeight(kind, u, v) << " over window "
                                              << window << " of corner (" << cornerU << ", " << cornerV << ")";
                        }
        }
    EXPECT_EQ(kindHeightWindows[0], nullptr);
}

// A window reaches two spacings and no further: a lone high texel leaves the windows that
// start past it, or two spacings or more before it, at the ground's height.
TEST(HeightWindows, ALoneHighTexelRaisesOnlyTheWindowsOverIt) {
    for (auto& row : hillMap) std::fill(std::begin(row), std::end(row), int16_t{5});
    hillMap[70][37] = 90;  // v = 70, u = 37
    orientHeightMaps();
    for (int level = 1; level <= heightWindowLevels; ++level) {
        const int spacing = 1 << level;
        for (int v = 0; v < 128; v += spacing)
            for (int u = 0; u < 128; u += spacing) {
                const bool over = u <= 37 && 37 < u + 2 * spacing && v <= 70 && 70 < v + 2 * spacing;
                ASSERT_EQ(kindHeightWindows[1][heightWindowAt(level, u, v)], over ? 90 : 5)
                    << "level " << level << " window at (" << u << ", " << v << ")";
            }
    }
}

}  // namespace
