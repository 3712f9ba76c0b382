// Where the gun looks, drawn by a frontend over its picture (never into the frame buffer,
// screenshots, dumps or recordings): a cross around the picture's centre pixel (160, 100),
// the one pixel a shot tests, and whether a shot now would hit. Framework-free, in the
// frontend's own pixels, so the window and the page draw the same marker.
#pragma once
#include <cstdint>
#include <memory>

#include "frontend/live/stick_marker.h"
#include "frontend/live/view_fit.h"

// The pixel the gun tests: a shot hits when it shows colour 255 there.
constexpr int aimX = 160, aimY = 100;
constexpr uint8_t targetColour = 255;

enum class Aim {
    clear,      // the centre shows no target: a shot now would miss
    onTarget,   // the centre shows a target and the gun is ready: a shot now would hit
    reloading,  // the centre shows a target, but the gun has just fired: the next key is ignored
};

// What a shot taken by the next key would do, from the centre pixel of the picture on the
// screen and the gun's cooldown as the frame left them. Pure.
Aim aimFor(uint8_t centrePixel, int fireCooldown);
struct HighResRender;

// The frame buffer a player sees is the last render, but a key read next is tested
// against the render about to be drawn: the picture is shown as each render starts. So
// the view about to be drawn is rendered here first, privately, by the same rules and
// writing no game state, and its centre pixel is the one the next shot tests.
class AimPredictor {
public:
    AimPredictor();
    ~AimPredictor();
    // At the start of each render (the host's viewRenderStarts), before the picture is
    // shown: the centre pixel the render is about to paint.
    void renderStarts();
    // What a key read next would do, from that pixel and the cooldown now (from the
    // frame buffer before the first render). Read only.
    Aim aim() const;
    // The predicted centre pixel; for tests.
    uint8_t centre() const;

private:
    std::unique_ptr<HighResRender> view_;
    bool predicted_ = false;
};

struct MarkerColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;  // a: 0 transparent .. 255 opaque
};

// The marker for `aim` over `view` (the 320 x 200 picture's place in the frontend's
// output). A frontend draws, in this order: each box of `arms` grown by `lineWidth` on
// every side in `shadow` (so the cross shows on light and dark ground alike), each box of
// `arms` filled in `colour`, and, when `frame` is not empty, `frame`'s outline `lineWidth`
// thick in `colour`.
//  - The arms point at the centre pixel from its four sides and stop short of it, so the
//    pixel itself, the one that decides the shot, is never covered.
//  - clear: thin, pale, half transparent arms, no frame.
//  - onTarget: longer, thicker, opaque green arms and a square frame round the pixel.
//  - reloading: the same frame and arms in amber.
// Nothing (all boxes empty) for a view too small to show the picture.
struct AimMarkerShape {
    MarkerBox pixel;    // the centre pixel's place in the view (never drawn over)
    MarkerBox arms[4];  // left, right, above, below
    MarkerBox frame;    // onTarget and reloading: the square round the pixel; else empty
    int lineWidth = 0;
    MarkerColour colour, shadow;
};
AimMarkerShape aimMarker(Aim aim, const ViewRect& view);
