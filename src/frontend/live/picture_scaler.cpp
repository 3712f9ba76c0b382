/*
 * Expands a picture of one-byte colour indices into 32-bit pixels in a buffer the caller supplies.
 * coloursToArgb builds the lookup table that the other functions read, so it has to run before
 * them. enlargePicture repeats pixels by whole factors through widenRow, while fitPicture samples
 * to any output size; both copy finished rows where the picture repeats.
 */
#include "frontend/live/picture_scaler.h"

#include <cstring>
#include <vector>

void coloursToArgb(const uint8_t (*table)[3], uint32_t out[256]) {
    for (int i = 0; i < 256; ++i) {
        // The mask drops the upper two bits. Adding 31 rounds to nearest: 63 gives 255, and 32
        // gives 8191 / 63 = 130.
        auto wide = [&](int c) { return static_cast<uint32_t>(((table[i][c] & 63) * 255 + 31) / 63); };
        out[i] = 0xFF000000u | wide(0) << 16 | wide(1) << 8 | wide(2);
    }
}

void widenRow(const uint8_t* indices, int width, const uint32_t* colours, int factor, uint32_t* out) {
    if (factor == 1) {
        for (int x = 0; x < width; ++x) out[x] = colours[indices[x]];
        return;
    }
    for (int x = 0; x < width; ++x, out += factor) {
        const uint32_t c = colours[indices[x]];
        for (int i = 0; i < factor; ++i) out[i] = c;
    }
}

void enlargePicture(const uint8_t* pixels, int width, int height, const uint32_t* colours, int kx, int ky,
                    uint32_t* out, int pitch) {
    const size_t rowBytes = static_cast<size_t>(width) * kx * sizeof(uint32_t);
    for (int y = 0; y < height; ++y) {
        uint32_t* first = out + static_cast<size_t>(y) * ky * pitch;
        widenRow(pixels + static_cast<size_t>(y) * width, width, colours, kx, first);
        // Only the picture's own pixels are copied, so any padding up to `pitch` keeps its
        // contents.
        for (int r = 1; r < ky; ++r) std::memcpy(first + static_cast<size_t>(r) * pitch, first, rowBytes);
    }
}

void fitPicture(const uint8_t* pixels, int width, int height, const uint32_t* colours, int outW, int outH,
                uint32_t* out, int pitch) {
    std::vector<int> column(static_cast<size_t>(outW));
    // The product is taken in 64 bits so it cannot overflow int; as x < outW, the column stays
    // below `width`.
    for (int x = 0; x < outW; ++x) column[x] = static_cast<int>(static_cast<int64_t>(x) * width / outW);
    int widened = -1;  // the picture row the last widened output row shows
    const uint32_t* last = nullptr;
    for (int y = 0; y < outH; ++y) {
        const int source = static_cast<int>(static_cast<int64_t>(y) * height / outH);
        uint32_t* row = out + static_cast<size_t>(y) * pitch;
        // Source rows never go backwards, so comparing with the last one finds every repeat. For
        // 200 rows shown on 480, output rows 0 to 2 show row 0, and 3 and 4 show row 1.
        if (source == widened) {
            std::memcpy(row, last, static_cast<size_t>(outW) * sizeof(uint32_t));
            continue;
        }
        const uint8_t* in = pixels + static_cast<size_t>(source) * width;
        for (int x = 0; x < outW; ++x) row[x] = colours[in[column[x]]];
        widened = source;
        last = row;
    }
}
