/*
 * Emulates a mouse driver behind one numbered entry point. The game's wrappers go through
 * mouseCall, while the frontend's feed changes the same pointerDriver state directly. Position
 * changes end in keepInside or a reset to the centre, so x and y stay within the current ranges.
 */
#include "platform/pointer.h"

#include <algorithm>

#include "platform/host.h"

PointerDriver pointerDriver{true, 320, 100, 0, 639, 0, 199, 0, 1};

namespace {
void keepInside() {
    pointerDriver.x = std::clamp(pointerDriver.x, pointerDriver.xMin, pointerDriver.xMax);
    pointerDriver.y = std::clamp(pointerDriver.y, pointerDriver.yMin, pointerDriver.yMax);
}

void setRange(int& low, int& high, int a, int b) {
    // The limits may come in either order, and the pointer is pulled inside the new range at once.
    low = std::min(a, b);
    high = std::max(a, b);
    keepInside();
}
}  // namespace

MouseRegisters mouseCall(int16_t ax, int16_t bx, int16_t cx, int16_t dx) {
    PointerDriver& d = pointerDriver;
    switch (ax) {
    case 0:  // reset: centre of the default ranges, hidden
        // A zero in ax tells the caller that no device is present; the state stays untouched.
        if (!d.present) return {0, 0, cx, dx};
        d.x = 320;
        d.y = 100;
        d.xMin = 0;
        d.xMax = 639;
        d.yMin = 0;
        d.yMax = 199;
        d.hideCount = 1;
        return {-1, 2, cx, dx};
    case 1:
        // The count stops at 0, so extra shows are not saved up, but two hides need two shows.
        if (d.hideCount > 0) --d.hideCount;
        break;
    case 2:
        ++d.hideCount;
        break;
    case 3:
        return {ax, static_cast<int16_t>(d.buttons & 3), static_cast<int16_t>(d.x), static_cast<int16_t>(d.y)};
    case 4:
        d.x = cx;
        d.y = dx;
        keepInside();
        // Reports the position after clamping, which may differ from the one requested.
        host().mousePositionSet(d.x, d.y);
        break;
    case 7:
        setRange(d.xMin, d.xMax, cx, dx);
        break;
    case 8:
        setRange(d.yMin, d.yMax, cx, dx);
        break;
    default:
        break;
    }
    return {ax, bx, cx, dx};
}

int16_t mouseReset() { return mouseCall(0, 0, 0, 0).ax; }
void mouseShow() { mouseCall(1, 0, 0, 0); }
void mouseHide() { mouseCall(2, 0, 0, 0); }

MouseState mouseStatus() {
    const MouseRegisters r = mouseCall(3, 0, 0, 0);
    // Button bits become -1 or 0: bx = 2 gives left 0 and right -1.
    MouseState s{static_cast<int16_t>((r.bx & 1) ? -1 : 0), static_cast<int16_t>((r.bx & 2) ? -1 : 0), r.cx, r.dx};
    host().mouseRead(s);
    return s;
}

void mouseSetPosition(int x, int y) { mouseCall(4, 0, static_cast<int16_t>(x), static_cast<int16_t>(y)); }

void mouseSetRange(int xMin, int yMin, int xMax, int yMax) {
    // The driver takes limits in pairs per axis: arguments (0, 10, 639, 150) become 0, 639 for
    // function 7 and 10, 150 for function 8.
    mouseCall(7, 0, static_cast<int16_t>(xMin), static_cast<int16_t>(xMax));
    mouseCall(8, 0, static_cast<int16_t>(yMin), static_cast<int16_t>(yMax));
}

void pointerInstall(bool present) {
    pointerDriver = PointerDriver{present, 320, 100, 0, 639, 0, 199, 0, 1};
}

void pointerMoveTo(int x, int y) {
    // Unlike function 4, movement from the frontend is not reported back through mousePositionSet.
    pointerDriver.x = x;
    pointerDriver.y = y;
    keepInside();
}

void pointerMoveBy(int dx, int dy) {
    // Saturate before clamping so a wild delta cannot overflow.
    pointerDriver.x = static_cast<int>(std::clamp<long long>(static_cast<long long>(pointerDriver.x) + dx, -100000, 100000));
    pointerDriver.y = static_cast<int>(std::clamp<long long>(static_cast<long long>(pointerDriver.y) + dy, -100000, 100000));
    keepInside();
}

void pointerSetButtons(int buttonBits) { pointerDriver.buttons = buttonBits & 3; }
