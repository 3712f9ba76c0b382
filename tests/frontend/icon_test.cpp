// The window's icon, drawn in code: the same picture at every size, fully opaque.
#include "frontend/live/icon.h"

#include <gtest/gtest.h>

namespace {

TEST(Icon, EverySizeShowsTheSamePictureOpaque) {
    EXPECT_TRUE(iconPixels(7).empty());
    for (const int size : {16, 32, 64, 128}) {
        const std::vector<uint32_t> p = iconPixels(size);
        ASSERT_EQ(p.size(), static_cast<size_t>(size) * size);
        for (const uint32_t c : p) ASSERT_EQ(c >> 24, 0xFFu) << size;
        // Places on the 64-grid: the ceiling, the floor, the open cave, and where a pixel is
        // small enough for them, the target and the aim.
        auto at = [&](int x, int y) { return p[static_cast<size_t>(y * size / 64) * size + x * size / 64]; };
        if (size >= 32) EXPECT_EQ(at(44, 26), 0xFFF04030u) << size;
        if (size >= 64) EXPECT_EQ(at(32, 26), 0xFFF0F0F0u) << size;
        EXPECT_EQ(at(10, 2), 0xFF5A3A22u) << size;
        EXPECT_EQ(at(10, 62), 0xFF1E5A2Au) << size;
        EXPECT_EQ(at(20, 36), 0xFF0B1424u) << size;
    }
}

}  // namespace
