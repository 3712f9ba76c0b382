// Writes the program's icon, drawn by the same code as the window's, as a Windows .ico
// with the sizes Explorer and the taskbar ask for. Built and run on the build machine.
//   make_ico OUT.ico
#include <cstdint>
#include <cstdio>
#include <vector>

#include "frontend/live/icon.h"

namespace {
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One image as an icon's bitmap: a BITMAPINFOHEADER of twice the height (the colour rows
// and the mask's), 32-bit BGRA rows from the bottom, then the mask, all shown.
std::vector<uint8_t> iconBitmap(int size) {
    const std::vector<uint32_t> pixels = iconPixels(size);
    const int maskRow = ((size + 31) / 32) * 4;
    std::vector<uint8_t> out;
    put32(out, 40);
    put32(out, size);
    put32(out, 2 * size);
    put16(out, 1);   // planes
    put16(out, 32);  // bits a pixel
    put32(out, 0);   // no compression
    put32(out, size * size * 4 + maskRow * size);
    for (int i = 0; i < 4; ++i) put32(out, 0);
    for (int row = size - 1; row >= 0; --row)
        for (int col = 0; col < size; ++col) put32(out, pixels[static_cast<size_t>(row) * size + col]);
    out.insert(out.end(), static_cast<size_t>(maskRow) * size, 0);
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ico OUT.ico\n");
        return 2;
    }
    const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
    const int count = sizeof sizes / sizeof sizes[0];
    std::vector<std::vector<uint8_t>> images;
    for (const int size : sizes) images.push_back(iconBitmap(size));
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1);  // an icon, not a cursor
    put16(out, count);
    uint32_t offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i) {
        out.push_back(sizes[i] == 256 ? 0 : sizes[i]);  // 0 stands for 256
        out.push_back(sizes[i] == 256 ? 0 : sizes[i]);
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, images[i].size());
        put32(out, offset);
        offset += images[i].size();
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
