#include "formats/png.h"

#include <algorithm>
#include <array>

#include "platform/screen.h"

namespace {

const std::array<uint32_t, 256>& crcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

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
    putBigEndian(out, crc32(body));
}

// zlib stream: header, stored deflate blocks of at most 65535 bytes, Adler-32.
std::string zlibStored(std::string_view data) {
    std::string out;
    out += static_cast<char>(0x78);  // deflate, 32 KiB window
    out += static_cast<char>(0x01);  // no preset dictionary; 0x7801 is a multiple of 31
    size_t pos = 0;
    do {
        const size_t n = std::min<size_t>(data.size() - pos, 65535);
        const bool last = pos + n == data.size();
        out += static_cast<char>(last ? 1 : 0);  // BFINAL, BTYPE 00
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xFF);
        out += static_cast<char>((~n >> 8) & 0xFF);
        out.append(data.substr(pos, n));
        pos += n;
    } while (pos < data.size());
    putBigEndian(out, adler32(data));
    return out;
}

}  // namespace

uint32_t crc32(std::string_view bytes) {
    const auto& table = crcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes) c = table[(c ^ static_cast<uint8_t>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t adler32(std::string_view bytes) {
    uint32_t a = 1, b = 0;
    for (const char ch : bytes) {
        a = (a + static_cast<uint8_t>(ch)) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

namespace {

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

// The rows, each behind its filter byte (none), as the image data, and the end.
void pngFinish(std::string& png, const char* bytes, size_t rowBytes, int height) {
    std::string rows;
    rows.reserve(static_cast<size_t>(height) * (rowBytes + 1));
    for (int y = 0; y < height; ++y) {
        rows += '\0';
        rows.append(bytes + static_cast<size_t>(y) * rowBytes, rowBytes);
    }
    chunk(png, "IDAT", zlibStored(rows));
    chunk(png, "IEND", "");
}

}  // namespace

std::string encodeIndexedPng(const uint8_t* pixels, int width, int height, const uint8_t (*palette)[3]) {
    std::string png = pngStart(width, height, 3);
    std::string colours;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) colours += static_cast<char>(((palette[i][c] & 63) * 255 + 31) / 63);
    chunk(png, "PLTE", colours);
    pngFinish(png, reinterpret_cast<const char*>(pixels), static_cast<size_t>(width), height);
    return png;
}

std::string encodeRgbaPng(const uint32_t* argb, int width, int height) {
    std::string png = pngStart(width, height, 6);
    std::string bytes;
    bytes.reserve(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
        for (const int shift : {16, 8, 0, 24}) bytes += static_cast<char>(argb[i] >> shift);
    pngFinish(png, bytes.data(), static_cast<size_t>(width) * 4, height);
    return png;
}

std::string screenPng() { return encodeIndexedPng(frameBuffer, screenWidth, screenHeight, colourTable); }
