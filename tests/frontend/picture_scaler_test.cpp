// The window's own whole-factor enlargement: colours widened as the PNG writer does, rows
// widened and copied, and nothing written past the enlarged picture in a wider pitch.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/live/picture_scaler.h"

namespace {

TEST(PictureScaler, ColoursWidenSixBitComponentsToOpaqueArgb) {
    uint8_t table[256][3] = {};
    table[1][0] = 63;
    table[2][1] = 32;
    table[3][0] = 1, table[3][1] = 2, table[3][2] = 62;
    table[4][0] = 0xFF;  // only the low six bits count
    uint32_t out[256];
    coloursToArgb(table, out);
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[1], 0xFFFF0000u);
    EXPECT_EQ(out[2], 0xFF008200u);  // (32 * 255 + 31) / 63 = 130
    EXPECT_EQ(out[3], 0xFF0408FBu);
    EXPECT_EQ(out[4], 0xFFFF0000u);
}

TEST(PictureScaler, EnlargesByWholeFactorsRowByRow) {
    const uint8_t picture[2 * 3] = {1, 2, 3, 4, 5, 6};  // 3 wide, 2 high
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u + i * 0x010101u;
    const struct {
        int kx, ky, pitch;
    } cases[] = {{1, 1, 3}, {2, 3, 6}, {4, 2, 15}, {3, 1, 9}};
    for (const auto& c : cases) {
        std::vector<uint32_t> out(static_cast<size_t>(c.pitch) * 2 * c.ky + 1, 0xDEADBEEFu);
        enlargePicture(picture, 3, 2, colours, c.kx, c.ky, out.data(), c.pitch);
        for (int y = 0; y < 2 * c.ky; ++y)
            for (int x = 0; x < c.pitch; ++x) {
                const uint32_t got = out[static_cast<size_t>(y) * c.pitch + x];
                if (x < 3 * c.kx)
                    ASSERT_EQ(got, colours[picture[(y / c.ky) * 3 + x / c.kx]])
                        << c.kx << "x" << c.ky << " at " << x << "," << y;
                else
                    ASSERT_EQ(got, 0xDEADBEEFu) << "wrote past the row at " << x << "," << y;
            }
        EXPECT_EQ(out.back(), 0xDEADBEEFu);
    }
}

// Nearest-neighbour fit: every output pixel shows the picture pixel under it, rows and
// columns of the picture repeat as the sizes say, and nothing is written past a row.
TEST(PictureScaler, FitsAnySizeByNearestNeighbour) {
    constexpr int w = 5, h = 4;
    uint8_t picture[w * h];
    for (int i = 0; i < w * h; ++i) picture[i] = static_cast<uint8_t>(i + 1);
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u + static_cast<uint32_t>(i) * 0x000101u;
    const struct {
        int outW, outH, pitch;
    } cases[] = {{5, 4, 5}, {12, 9, 12}, {16, 13, 20}, {3, 2, 3}, {1, 1, 4}, {1440, 1080, 1440}};
    for (const auto& c : cases) {
        std::vector<uint32_t> out(static_cast<size_t>(c.pitch) * c.outH, 0xDEADBEEFu);
        fitPicture(picture, w, h, colours, c.outW, c.outH, out.data(), c.pitch);
        int wrong = 0;
        for (int y = 0; y < c.outH; ++y)
            for (int x = 0; x < c.pitch; ++x) {
                const uint32_t got = out[static_cast<size_t>(y) * c.pitch + x];
                const uint32_t want =
                    x < c.outW ? colours[picture[(y * h / c.outH) * w + x * w / c.outW]] : 0xDEADBEEFu;
                wrong += got != want;
            }
        EXPECT_EQ(wrong, 0) << c.outW << "x" << c.outH;
    }
}

}  // namespace
