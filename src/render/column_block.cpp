#include "render/column_block.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr int screenStride = 320;

// The rows a held column does not write take the screen's own pixels into the block, so
// that rows 0..(the lowest lastRow) of every held column can go out whole. Returns that row.
int takeKeptPixels(ColumnBlock& b, const uint8_t* screen) {
    int last = -1;
    for (int i = 0; i < ColumnBlock::width; ++i)
        if (b.held >> i & 1) last = std::max(last, b.lastRow[i]);
    for (int i = 0; i < ColumnBlock::width; ++i) {
        if (!(b.held >> i & 1)) continue;
        const uint8_t* column = screen + b.left + i;
        for (int y = std::max(b.keptFrom[i], 0); y <= std::min(b.keptTo[i], last); ++y)
            b.pixels[i][y] = column[y * screenStride];
        for (int y = b.lastRow[i] + 1; y <= last; ++y) b.pixels[i][y] = column[y * screenStride];
    }
    return last;
}
}  // namespace

void writeColumnBlockPortable(ColumnBlock& b, uint8_t* screen) {
    const int last = takeKeptPixels(b, screen);
    for (int y = 0; y <= last; ++y)
        for (int i = 0; i < ColumnBlock::width; ++i)
            if (b.held >> i & 1) screen[y * screenStride + b.left + i] = b.pixels[i][y];
    b.held = 0;
}

void writeColumnBlock(ColumnBlock& b, uint8_t* screen) {
#if defined(__SSE2__)
    const int last = takeKeptPixels(b, screen);
    // Bytes of the columns the block does not hold keep the screen's pixels.
    alignas(16) uint8_t keepBytes[ColumnBlock::width];
    for (int i = 0; i < ColumnBlock::width; ++i) keepBytes[i] = (b.held >> i & 1) ? 0 : 0xFF;
    const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(keepBytes));
    const bool keepsAny = b.held != (1u << ColumnBlock::width) - 1;
    for (int top = 0; top <= last; top += 16) {
        // Sixteen rows of the sixteen columns, transposed: each unpack round moves the
        // column index one bit into the byte index, four rounds swap them.
        __m128i r[16], t[16];
        for (int i = 0; i < 16; ++i) r[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(b.pixels[i] + top));
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 8; ++i) {
                t[2 * i] = _mm_unpacklo_epi8(r[i], r[i + 8]);
                t[2 * i + 1] = _mm_unpackhi_epi8(r[i], r[i + 8]);
            }
            std::copy(t, t + 16, r);
        }
        for (int k = 0; k < 16 && top + k <= last; ++k) {
            uint8_t* const row = screen + (top + k) * screenStride + b.left;
            __m128i pixels = r[k];
            if (keepsAny) {
                const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
                pixels = _mm_or_si128(_mm_andnot_si128(keep, pixels), _mm_and_si128(keep, old));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row), pixels);
        }
    }
    b.held = 0;
#else
    writeColumnBlockPortable(b, screen);
#endif
}
