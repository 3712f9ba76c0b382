#include "formats/png.h"

#include <zlib.h>

#include <cstdlib>
#include <new>
#include <string_view>

#include "platform/screen.h"

namespace {

void putBigEndian(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

void chunk(std::string& out, std::string_view type, std::string_view data) {
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    std::string body(type);
    body += data;
    out += body;
    putBigEndian(out, static_cast<uint32_t>(
                          ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// The signature and the header chunk for an 8-bit image of colour type `colourType`.
std::string pngStart(int width, int height, char colourType) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header, static_cast<uint32_t>(height));
    header += static_cast<char>(8);  // bit depth
    header += colourType;
    header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
    chunk(png, "IHDR", header);
    return png;
}

// The rows, each behind its filter byte, deflated at `level` as one zlib stream into the
// image data; then the end. The buffer zlib writes into is its bound for this input, so
// one call always finishes.
void pngFinish(std::string& png, const std::string& rows, int level) {
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string deflated(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
                  static_cast<uLong>(rows.size()), level) != Z_OK)
        throw std::bad_alloc();  // with a buffer of the bound, zlib fails only for want of memory
    deflated.resize(size);
    chunk(png, "IDAT", deflated);
    chunk(png, "IEND", "");
}

// Paeth's predictor: of left, up and upper left, the one closest to left + up - upper left.
inline int paeth(int left, int up, int corner) {
    const int p = left + up - corner;
    const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - corner);
    return pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
}

// Truecolour rows deflate far better as differences from their neighbours: each row takes
// the filter whose bytes, read as signed, sum smallest in size (the usual heuristic).
void appendFilteredRow(std::string& rows, const uint8_t* row, const uint8_t* above, size_t bytes, int channels) {
    std::string best;
    long bestSum = -1;
    std::string candidate(bytes + 1, '\0');
    for (int filter = 0; filter <= 4; ++filter) {
        candidate[0] = static_cast<char>(filter);
        long sum = 0;
        for (size_t i = 0; i < bytes; ++i) {
            const int left = i >= static_cast<size_t>(channels) ? row[i - channels] : 0;
            const int up = above ? above[i] : 0;
            const int corner = above && i >= static_cast<size_t>(channels) ? above[i - channels] : 0;
            const int predicted = filter == 0   ? 0
                                  : filter == 1 ? left
                                  : filter == 2 ? up
                                  : filter == 3 ? (left + up) / 2
                                                : paeth(left, up, corner);
            const auto out = static_cast<uint8_t>(row[i] - predicted);
            candidate[i + 1] = static_cast<char>(out);
            sum += out < 128 ? out : 256 - out;
        }
        if (bestSum < 0 || sum < bestSum) {
            bestSum = sum;
            best = candidate;
        }
    }
    rows += best;
}

}  // namespace

std::string encodeIndexedPng(const uint8_t* pixels, int width, int height, const uint8_t (*palette)[3]) {
    std::string png = pngStart(width, height, 3);
    std::string colours;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) colours += static_cast<char>(((palette[i][c] & 63) * 255 + 31) / 63);
    chunk(png, "PLTE", colours);
    // Indices are no quantity to take differences of: every row unfiltered (filter 0).
    std::string rows;
    rows.reserve(static_cast<size_t>(height) * (width + 1));
    for (int y = 0; y < height; ++y) {
        rows += '\0';
        rows.append(reinterpret_cast<const char*>(pixels) + static_cast<size_t>(y) * width, width);
    }
    // zlib's default level: a screenshot taken in play (F12) must not stall the frame. At
    // 1280 x 800 it takes 13 ms for 63 kB, where the best level takes 95 ms for 56 kB.
    pngFinish(png, rows, Z_DEFAULT_COMPRESSION);
    return png;
}

std::string encodeRgbaPng(const uint32_t* argb, int width, int height) {
    std::string png = pngStart(width, height, 6);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::string bytes;
    bytes.reserve(rowBytes * height);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
        for (const int shift : {16, 8, 0, 24}) bytes += static_cast<char>(argb[i] >> shift);
    const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
    std::string rows;
    rows.reserve(static_cast<size_t>(height) * (rowBytes + 1));
    for (int y = 0; y < height; ++y)
        appendFilteredRow(rows, at + y * rowBytes, y > 0 ? at + (y - 1) * rowBytes : nullptr, rowBytes, 4);
    // The icons are made once, at build time, and every visitor downloads them: the best level.
    pngFinish(png, rows, Z_BEST_COMPRESSION);
    return png;
}

std::string screenPng() { return encodeIndexedPng(frameBuffer, screenWidth, screenHeight, colourTable); }
