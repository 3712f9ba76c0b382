// Writes the program's icon as a PNG for the page's app manifest, at build time:
//   node caveflyer_icon_png.js FILE SIZE
// The icon is drawn by the same code as the window's, so the installed page shows it too.
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/live/icon.h"
#include "formats/number_text.h"
#include "formats/png.h"

int main(int argc, char** argv) {
    const std::optional<int64_t> size = argc == 3 ? parseInteger(argv[2], 8, 1024) : std::nullopt;
    if (!size) {
        std::fprintf(stderr, "usage: caveflyer_icon_png FILE SIZE (8 to 1024)\n");
        return 2;
    }
    const int n = static_cast<int>(*size);
    const std::vector<uint32_t> pixels = iconPixels(n);
    const std::string png = encodeRgbaPng(pixels.data(), n, n);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(png.data(), 1, png.size(), out) != png.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "caveflyer_icon_png: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
