// Reads back the PNG files the runner writes: checks every chunk's CRC, the zlib header
// and Adler-32, and inflates the stored deflate blocks. Kept apart from the encoder (bitwise
// CRC, no shared tables) so one mistake cannot hide in both.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testpng {

// Takes a PNG apart into its header fields, palette and bare pixel bytes, and throws
// std::runtime_error at the first check that fails. read() walks the chunks, testing each CRC with
// bitwiseCrc() and gathering the IDAT data, then has inflateStored() unpack it and strips the
// filter byte from each row. Only stored deflate blocks and rows with filter 0 are accepted.
struct Image {
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, compression = -1, filter = -1, interlace = -1;
    std::vector<std::string> chunkTypes;  // in file order
    std::string palette;                  // PLTE bytes
    std::string pixels;                   // filter bytes removed: an index, or R G B A, per pixel
    size_t storedBlocks = 0;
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

// Adds to `blocks` rather than setting it, so the caller must start it at zero.
inline std::string inflateStored(std::string_view z, size_t& blocks) {
    // Two header bytes and four of Adler-32 are the least a stream can have.
    if (z.size() < 6) throw std::runtime_error("zlib stream too short");
    const unsigned cmf = uint8_t(z[0]), flg = uint8_t(z[1]);
    if ((cmf & 15) != 8) throw std::runtime_error("not deflate");
    // For example, 78 01 passes: 120 * 256 + 1 = 30721 = 31 * 991.
    if ((cmf * 256 + flg) % 31 != 0) throw std::runtime_error("bad zlib header check");
    if (flg & 0x20) throw std::runtime_error("preset dictionary");
    std::string out;
    size_t i = 2;
    for (bool last = false; !last;) {
        if (i + 5 > z.size()) throw std::runtime_error("deflate truncated");
        // A stored block's data ends on a byte boundary, so with no other kind allowed each block
        // header starts a fresh byte: bit 0 marks the last block, bits 1 and 2 give the type.
        const unsigned header = uint8_t(z[i]);
        last = header & 1;
        if (((header >> 1) & 3) != 0) throw std::runtime_error("not a stored block");
        const unsigned len = uint8_t(z[i + 1]) | (unsigned(uint8_t(z[i + 2])) << 8);
        const unsigned nlen = uint8_t(z[i + 3]) | (unsigned(uint8_t(z[i + 4])) << 8);
        // NLEN is the complement of LEN: a length of 5 comes with 0xFFFA.
        if ((len ^ 0xFFFFu) != nlen) throw std::runtime_error("LEN/NLEN mismatch");
        i += 5;
        if (i + len > z.size()) throw std::runtime_error("stored block truncated");
        out.append(z.substr(i, len));
        i += len;
        ++blocks;
    }
    uint32_t a = 1, b = 0;
    for (const char ch : out) {
        // Reducing at every byte keeps both sums below 65521, so they fit in 16 bits each. The
        // single byte "a" (97) gives a = 98 and b = 98.
        a = (a + uint8_t(ch)) % 65521;
        b = (b + a) % 65521;
    }
    if (big(z, i) != ((b << 16) | a)) throw std::runtime_error("Adler-32 mismatch");
    if (i + 4 != z.size()) throw std::runtime_error("bytes after the zlib stream");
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
        // The 12 bytes are length, type and CRC, four each; the length field counts the data
        // alone.
        if (i + 12 + length > png.size()) throw std::runtime_error("chunk truncated");
        const std::string_view typeAndData = png.substr(i + 4, 4 + length);
        // The CRC covers the type as well as the data, but not the length.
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
            // The IDAT chunks together carry one zlib stream, which may be cut anywhere, so it is
            // joined before inflating.
            idat += data;
        }
        i += 12 + length;
    }
    const std::string raw = inflateStored(idat, img.storedBlocks);
    // Indexed pixels are one byte each, RGBA ones four.
    const size_t rowBytes = size_t(img.width) * (img.colourType == 6 ? 4 : 1), stride = rowBytes + 1;
    if (raw.size() != stride * img.height) throw std::runtime_error("pixel data size");
    for (size_t y = 0; y < img.height; ++y) {
        if (raw[y * stride] != 0) throw std::runtime_error("row filter other than none");
        img.pixels.append(raw, y * stride + 1, rowBytes);
    }
    return img;
}

}  // namespace testpng
