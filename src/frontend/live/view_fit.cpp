/*
 * Places and scales the picture in whole numbers, with the products taken in 64 bits so that large
 * sizes do not overflow. letterbox gives the view, prescaleFor splits off the whole factors that
 * fit in it, and the last two functions choose the window's size.
 */
#include "frontend/live/view_fit.h"

#include <algorithm>
#include <cstdint>

#include "platform/screen.h"

ViewRect letterbox(int outputW, int outputH) {
    if (outputW <= 0 || outputH <= 0) return {};
    ViewRect r;
    const int64_t w = outputW, h = outputH;
    if (w * 3 >= h * 4) {
        // Wider than 4:3: bars left and right.
        r.h = outputH;
        // An output of 1920 x 1080 gives (8640 + 3) / 6 = 1440 across, which leaves bars of 240
        // pixels.
        r.w = static_cast<int>(std::min<int64_t>(w, (h * 4 * 2 + 3) / 6));  // h * 4 / 3, rounded
    } else {
        r.w = outputW;
        r.h = static_cast<int>(std::min<int64_t>(h, (w * 3 * 2 + 4) / 8));  // w * 3 / 4, rounded
    }
    r.x = (outputW - r.w) / 2;
    r.y = (outputH - r.h) / 2;
    return r;
}

Prescale prescaleFor(const ViewRect& view, int maxTextureW, int maxTextureH) {
    return prescaleFor(view, screenWidth, screenHeight, maxTextureW, maxTextureH);
}

Prescale prescaleFor(const ViewRect& view, int pictureW, int pictureH, int maxTextureW, int maxTextureH) {
    Prescale p;
    // Division rounds down, and a view smaller than the picture would give 0, hence the floor of
    // 1.
    p.kx = std::max(1, view.w / pictureW);
    p.ky = std::max(1, view.h / pictureH);
    if (maxTextureW > 0) p.kx = std::max(1, std::min(p.kx, maxTextureW / pictureW));
    if (maxTextureH > 0) p.ky = std::max(1, std::min(p.ky, maxTextureH / pictureH));
    return p;
}

int defaultScale(int usableW, int usableH) {
    // A usable area of 1920 x 1080 gives 4: the height allows 9720, and 2400 * 4 = 9600 fits where
    // 12000 does not.
    int n = 1;
    // 320n <= 0.9 w and 240n <= 0.9 h, in whole numbers.
    while (int64_t{3200} * (n + 1) <= int64_t{9} * usableW && int64_t{2400} * (n + 1) <= int64_t{9} * usableH) ++n;
    return n;
}

int fittingScale(int asked, int usableW, int usableH) {
    int n = asked;
    while (n > 1 && (int64_t{320} * n > usableW || int64_t{240} * n > usableH)) --n;
    return n;
}
