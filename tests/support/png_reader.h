// Reads back the PNG files the runner writes: checks every chunk's CRC, inflates the image
// data (zlib checks its header and Adler-32) and undoes each row's filter. Its CRC is its
// own, bitwise, so a mistake in how the encoder calls zlib's cannot hide in both.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testpng {

struct Image {
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, compression = -1, filter = -1, interlace = -1;
    std::vector<std::string> chunkTypes;  // in file order
    std::string palette;                  // PLTE bytes
    std::string pixels;                   // filters undone: an index, or R G B A, per pixel
    std::set<int> rowFilters;             // the filter types the rows used
    size_t dataBytes = 0;                 // of the IDAT chunks together
};
// Works from the low bit up, with the polynomial in reflected form. The start value and the final
// inversion are part of the standard CRC, and empty input gives 0.
inline uint32_t bitwiseCrc(std::string_view bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c ^= static_cast<uint8_t>(ch);
        // 0 minus the low bit is a mask of all ones or all zeros, so the polynomial is applied
        // only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Reads four bytes, highest first: 00 00 01 40 gives 320. The bytes go through uint8_t so that
// those from 0x80 up are not sign-extended.
inline uint32_t big(std::string_view s, size_t at) {
    if (at + 4 > s.size()) throw std::runtime_error("PNG truncated");
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// The zlib stream in `z`, which must inflate to exactly `size` bytes.
inline std::string inflateAll(std::string_view z, size_t size) {
    if (z.size() < 2 || (uint8_t(z[0]) * 256 + uint8_t(z[1])) % 31 != 0 || (uint8_t(z[0]) & 15) != 8)
        throw std::runtime_error("bad zlib header");
    std::string out(size + 1, '\0');
    uLongf got = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &got, reinterpret_cast<const Bytef*>(z.data()),
                   static_cast<uLong>(z.size())) != Z_OK)
        throw std::runtime_error("the image data does not inflate");
    if (got != size) throw std::runtime_error("pixel data size");
    out.resize(got);
    return out;
}

inline Image read(std::string_view png) {
    static const std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    if (png.substr(0, 8) != signature) throw std::runtime_error("bad PNG signature");
    Image img;
    std::string idat;
    size_t i = 8;
    while (i < png.size()) {
        const uint32_t length = big(png, i);
        if (i + 12 + length > png.size()) throw std::runtime_error("chunk truncated");
        const std::string_view typeAndData = png.substr(i + 4, 4 + length);
        if (big(png, i + 8 + length) != bitwiseCrc(typeAndData)) throw std::runtime_error("chunk CRC mismatch");
        const std::string type(typeAndData.substr(0, 4));
        const std::string_view data = typeAndData.substr(4);
        img.chunkTypes.push_back(type);
        if (type == "IHDR") {
            if (data.size() != 13) throw std::runtime_error("IHDR size");
            img.width = big(data, 0);
            img.height = big(data, 4);
            img.bitDepth = uint8_t(data[8]);
            img.colourType = uint8_t(data[9]);
            img.compression = uint8_t(data[10]);
            img.filter = uint8_t(data[11]);
            img.interlace = uint8_t(data[12]);
        } else if (type == "PLTE") {
            img.palette = std::string(data);
        } else if (type == "IDAT") {
            idat += data;
        }
        i += 12 + length;
    }
    img.dataBytes = idat.size();
    // Indexed pixels are one byte each, RGBA ones four.
    const size_t channels = img.colourType == 6 ? 4 : 1, rowBytes = size_t(img.width) * channels;
    const size_t stride = rowBytes + 1;
    const std::string raw = inflateAll(idat, stride * img.height);
    img.pixels.assign(rowBytes * img.height, '\0');
    for (size_t y = 0; y < img.height; ++y) {
        const int type = uint8_t(raw[y * stride]);
        img.rowFilters.insert(type);
        for (size_t i = 0; i < rowBytes; ++i) {
            const auto at = [&](size_t row, size_t x) { return int(uint8_t(img.pixels[row * rowBytes + x])); };
            const int a = i >= channels ? at(y, i - channels) : 0, b = y > 0 ? at(y - 1, i) : 0;
            const int c = i >= channels && y > 0 ? at(y - 1, i - channels) : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            int predicted;
            switch (type) {
                case 0: predicted = 0; break;
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c; break;
                default: throw std::runtime_error("unknown row filter");
            }
            img.pixels[y * rowBytes + i] = char(uint8_t(raw[y * stride + 1 + i]) + predicted);
        }
    }
    return img;
}

}  // namespace testpng
