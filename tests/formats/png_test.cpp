/*
 * Encodes small pictures to PNG and decodes them with testpng, the tests' own reader, then
 * compares header, chunks, palette and pixels with what went in. One path takes palette indices
 * with 6-bit colours, as the frame buffer and colour table hold them; the other takes 32-bit ARGB
 * pixels. Exact file bytes are not compared, so the compression may change as long as the pictures
 * decode the same and the checks on filters and size hold.
 */
#include "formats/png.h"

#include <gtest/gtest.h>

#include "platform/screen.h"
#include "../support/png_reader.h"

namespace {

// Wraps the array so that rampPalette can return it by value. Components are red, green, blue,
// each 0..63.
struct Palette {
    uint8_t rgb[256][3];
};

// Every 6-bit value appears in every component somewhere.
Palette rampPalette() {
    Palette p{};
    // 7 is odd, so i * 7 takes all 64 values modulo 64, but in another order than red, while blue
    // runs downwards. Entry 10 is (10, 6, 53), so swapped components would show.
    for (int i = 0; i < 256; ++i) {
        p.rgb[i][0] = static_cast<uint8_t>(i & 63);
        p.rgb[i][1] = static_cast<uint8_t>((i * 7) & 63);
        p.rgb[i][2] = static_cast<uint8_t>(63 - (i & 63));
    }
    return p;
}

// Steps of 3 across and 7 down make a shifted or transposed picture differ. The sum wraps at 256:
// pixel (100, 10) is 370 - 256 = 114.
std::vector<uint8_t> patternPixels(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x * 3 + y * 7);
    return pixels;
}

TEST(Png, HeaderAndChunkOrder) {
    const Palette pal = rampPalette();
    const auto pixels = patternPixels(320, 200);
    const testpng::Image img = testpng::read(encodeIndexedPng(pixels.data(), 320, 200, pal.rgb));
    EXPECT_EQ(img.width, 320u);
    EXPECT_EQ(img.height, 200u);
    EXPECT_EQ(img.bitDepth, 8);
    EXPECT_EQ(img.colourType, 3);
    EXPECT_EQ(img.compression, 0);
    EXPECT_EQ(img.filter, 0);
    EXPECT_EQ(img.interlace, 0);
    // Header, palette, at least one data chunk and the end; how many data chunks there are is left
    // open. It must be an ASSERT, as the lines below index the list.
    ASSERT_GE(img.chunkTypes.size(), 4u);
    EXPECT_EQ(img.chunkTypes.front(), "IHDR");
    EXPECT_EQ(img.chunkTypes[1], "PLTE");
    EXPECT_EQ(img.chunkTypes.back(), "IEND");
}

TEST(Png, PaletteWidensSixBitComponents) {
    const Palette pal = rampPalette();
    const auto pixels = patternPixels(4, 2);
    const testpng::Image img = testpng::read(encodeIndexedPng(pixels.data(), 4, 2, pal.rgb));
    ASSERT_EQ(img.palette.size(), 768u);
    // The expected value rounds to nearest, 31 being half of 63: component 62 gives 15841 / 63 =
    // 251, where plain division would give 250.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(static_cast<uint8_t>(img.palette[i * 3 + c]), (pal.rgb[i][c] * 255 + 31) / 63) << i << "," << c;
    // The ends and a middle value, written out.
    EXPECT_EQ(static_cast<uint8_t>(img.palette[0]), 0);       // red 0
    EXPECT_EQ(static_cast<uint8_t>(img.palette[63 * 3]), 255);  // red 63
    EXPECT_EQ(static_cast<uint8_t>(img.palette[32 * 3]), 130);  // red 32: (8160 + 31) / 63
}

TEST(Png, PixelsSurviveTheRoundTrip) {
    const Palette pal = rampPalette();
    // The screen's size, the smallest picture, and one whose odd row length would expose padding
    // of rows.
    for (const auto& [w, h] : {std::pair{320, 200}, std::pair{1, 1}, std::pair{7, 3}}) {
        const auto pixels = patternPixels(w, h);
        const testpng::Image img = testpng::read(encodeIndexedPng(pixels.data(), w, h, pal.rgb));
        EXPECT_EQ(img.pixels, std::string(pixels.begin(), pixels.end())) << w << "x" << h;
    }
}

// A picture of few colours in runs, as the game's are, deflates to a small part of its
// bytes; the indices go unfiltered, as palette pictures should.
TEST(Png, IndexedPicturesAreCompressedUnfiltered) {
    const Palette pal = rampPalette();
    std::vector<uint8_t> pixels(400 * 400);
    // Indices run from 0 to 24 + 15 = 39, in runs of at least 16 equal pixels.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) pixels[static_cast<size_t>(y) * 400 + x] = static_cast<uint8_t>(x / 16 + y / 25);
    const std::string png = encodeIndexedPng(pixels.data(), 400, 400, pal.rgb);
    const testpng::Image img = testpng::read(png);
    EXPECT_EQ(img.pixels, std::string(pixels.begin(), pixels.end()));
    EXPECT_EQ(img.rowFilters, std::set<int>{0});
    // 160000 pixels must fit in fewer than 8000 bytes, palette included.
    EXPECT_LT(png.size(), pixels.size() / 20);
}

TEST(Png, ScreenshotIsTheFrameBufferThroughTheColourTable) {
    // 251 does not divide the row length of 320, so each row starts 69 values further on than the
    // last and a misplaced row is noticed.
    for (int i = 0; i < screenBytes; ++i) frameBuffer[i] = static_cast<uint8_t>(i % 251);
    for (int i = 0; i < 256; ++i) setPaletteEntry(i, i & 63, (i >> 2) & 63, 63);
    const testpng::Image img = testpng::read(screenPng());
    ASSERT_EQ(img.width, 320u);
    ASSERT_EQ(img.height, 200u);
    EXPECT_EQ(img.pixels, std::string(reinterpret_cast<const char*>(frameBuffer), screenBytes));
    // Entry 200 was set to red 200 & 63 = 8, green 200 >> 2 = 50 and blue 63, which widen to 32,
    // 202 and 255.
    EXPECT_EQ(static_cast<uint8_t>(img.palette[200 * 3 + 0]), (200 % 64 * 255 + 31) / 63);
    EXPECT_EQ(static_cast<uint8_t>(img.palette[200 * 3 + 1]), (50 * 255 + 31) / 63);
    EXPECT_EQ(static_cast<uint8_t>(img.palette[200 * 3 + 2]), 255);
}

}  // namespace

// The icon's PNG: every pixel's four channels in R G B A order, whatever the size.
TEST(Png, RgbaPixelsKeepTheirChannelOrder) {
    // Alpha is the top byte, so 0x12345678 must come out as 34 56 78 12. Colour under partial
    // alpha is kept as given, not multiplied by it.
    const uint32_t argb[] = {0xFF102030, 0x80FFFFFF, 0x00000000, 0xFFA0B0C0, 0x12345678, 0xFFFFFFFF};
    const testpng::Image img = testpng::read(encodeRgbaPng(argb, 3, 2));
    EXPECT_EQ(img.colourType, 6);
    EXPECT_EQ(img.width, 3u);
    EXPECT_EQ(img.height, 2u);
    EXPECT_EQ(img.chunkTypes, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    ASSERT_EQ(img.pixels.size(), 24u);
    for (size_t i = 0; i < 6; ++i) {
        const uint32_t want = argb[i];
        const auto at = [&](size_t c) { return static_cast<uint8_t>(img.pixels[i * 4 + c]); };
        EXPECT_EQ(at(0), (want >> 16) & 0xFF) << i;
        EXPECT_EQ(at(1), (want >> 8) & 0xFF) << i;
        EXPECT_EQ(at(2), want & 0xFF) << i;
        EXPECT_EQ(at(3), want >> 24) << i;
    }
}

// Each truecolour row takes the filter that suits it: a flat row, one like the row above,
// a smooth slope, and noise take different ones, and every row decodes to its pixels.
TEST(Png, RgbaRowsTakeTheirOwnFiltersAndDecodeExactly) {
    constexpr int w = 64, h = 8;
    std::vector<uint32_t> argb(w * h);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A reference into the array, so that case 1 can copy the finished row above. It first
            // occurs at y = 1, so y - 1 is never negative.
            uint32_t& p = argb[y * w + x];
            switch (y % 4) {
                case 0: p = 0xFF000000u | static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(x * 3); break;
                case 1: p = argb[(y - 1) * w + x]; break;
                // Adds 1 to each of the four bytes per pixel; the largest reaches 0x80 + 63 =
                // 0xBF, so nothing carries into the next channel.
                case 2: p = 0x80402010u + static_cast<uint32_t>(x) * 0x01010101u; break;
                // Unsigned arithmetic wraps, so the noise is the same on each run.
                default: p = noise = noise * 1103515245u + 12345u; break;
            }
        }
    const testpng::Image img = testpng::read(encodeRgbaPng(argb.data(), w, h));
    ASSERT_EQ(img.pixels.size(), argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i)
        for (const auto& [c, shift] : {std::pair{0, 16}, std::pair{1, 8}, std::pair{2, 0}, std::pair{3, 24}})
            ASSERT_EQ(static_cast<uint8_t>(img.pixels[i * 4 + c]), (argb[i] >> shift) & 0xFF) << "pixel " << i;
    // Only the variety is required; which filter a row gets is the encoder's choice.
    EXPECT_GE(img.rowFilters.size(), 3u);
}
