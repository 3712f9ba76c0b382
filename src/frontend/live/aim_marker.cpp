#include "frontend/live/aim_marker.h"

#include <algorithm>

#include "platform/screen.h"
#include "render/render_high_res.h"
#include "targets/targets.h"

Aim aimFor(uint8_t centrePixel, int fireCooldown) {
    if (centrePixel != targetColour) return Aim::clear;
    // The key table fires only with the cooldown at 0; the frame that shot leaves it at 1.
    return fireCooldown == 0 ? Aim::onTarget : Aim::reloading;
}

AimPredictor::AimPredictor() : view_(makeHighResRender(1)) {}
AimPredictor::~AimPredictor() = default;

// At scale 1 the private render is, pixel for pixel, what the game's render paints; it
// costs one render a frame (about a tenth of a millisecond).
void AimPredictor::renderStarts() {
    renderHighResView(*view_);
    predicted_ = true;
}

uint8_t AimPredictor::centre() const {
    return predicted_ ? view_->pixels[aimY * view_->width + aimX] : frameBuffer[aimY * screenWidth + aimX];
}

Aim AimPredictor::aim() const { return aimFor(centre(), fireCooldown); }

namespace {
// The first output pixel that shows picture pixel `i` of `size` across `out` pixels: the
// scaler's output pixel o shows picture pixel o * size / out.
int firstShowing(int i, int size, int out) { return static_cast<int>((static_cast<int64_t>(i) * out + size - 1) / size); }
}  // namespace

AimMarkerShape aimMarker(Aim aim, const ViewRect& view) {
    AimMarkerShape m;
    if (view.w <= 0 || view.h <= 0) return m;
    const int left = view.x + firstShowing(aimX, screenWidth, view.w);
    const int right = view.x + firstShowing(aimX + 1, screenWidth, view.w);  // one past
    const int top = view.y + firstShowing(aimY, screenHeight, view.h);
    const int bottom = view.y + firstShowing(aimY + 1, screenHeight, view.h);
    m.pixel = {left, top, std::max(1, right - left), std::max(1, bottom - top)};

    const bool hit = aim != Aim::clear;
    const int unit = std::max(1, view.w / 320);  // one picture pixel across, at least 1
    m.lineWidth = hit ? std::max(2, unit) : std::max(1, unit / 2);
    const int t = m.lineWidth;
    const MarkerBox& p = m.pixel;
    // On target, a square one pixel off the centre pixel all round, and the arms beyond it.
    if (hit) m.frame = {p.x - 1 - t, p.y - 1 - t, p.w + 2 + 2 * t, p.h + 2 + 2 * t};
    const int gap = hit ? t + 2 : std::max(2, unit);  // bare ground between the pixel and each arm
    const int length = hit ? std::max(8, view.w / 24) : std::max(5, view.w / 48);
    const int midX = p.x + p.w / 2 - t / 2, midY = p.y + p.h / 2 - t / 2;
    m.arms[0] = {p.x - gap - length, midY, length, t};
    m.arms[1] = {p.x + p.w + gap, midY, length, t};
    m.arms[2] = {midX, p.y - gap - length, t, length};
    m.arms[3] = {midX, p.y + p.h + gap, t, length};
    switch (aim) {
    case Aim::clear: m.colour = {255, 255, 255, 150}; break;
    case Aim::onTarget: m.colour = {64, 255, 96, 255}; break;
    case Aim::reloading: m.colour = {255, 176, 32, 255}; break;
    }
    m.shadow = {0, 0, 0, static_cast<uint8_t>(hit ? 200 : 90)};
    return m;
}
