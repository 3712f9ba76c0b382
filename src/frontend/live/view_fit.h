// Where the 320 x 200 picture goes in the window: shown at 4:3 (each pixel 1.2 times as
// high as wide), letterboxed, scaled first by whole factors and then by what remains.
#pragma once

struct ViewRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 rectangle centred in an output of `outputW` x `outputH` pixels; empty
// for an empty output.
ViewRect letterbox(int outputW, int outputH);

// The whole factors of the sharp (nearest-neighbour) step: the largest that keep the
// intermediate picture no larger than the view on each axis, at least 1, and within
// `maxTexture` pixels on each axis (0: no limit).
struct Prescale {
    int kx = 1, ky = 1;
};
Prescale prescaleFor(const ViewRect& view, int maxTextureW = 0, int maxTextureH = 0);
// The same for a picture of `pictureW` x `pictureH` (the high-res view).
Prescale prescaleFor(const ViewRect& view, int pictureW, int pictureH, int maxTextureW, int maxTextureH);

// The window size multiple: the largest n (at least 1) for which 320n x 240n fits within
// 90% of the usable desktop area.
int defaultScale(int usableW, int usableH);

// The window size multiple the player asked for when 320n x 240n fits within the usable
// desktop area, else the largest that does (at least 1), so no part of the window opens
// off the screen.
int fittingScale(int asked, int usableW, int usableH);
