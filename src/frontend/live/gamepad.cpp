/*
 * Turns raw pad readings into driver coordinates and button states. A stick reading passes through
 * axisDeflection, which removes the dead zone, and then through place, which scales the result to
 * the driver's range. The functions keep no state, so callers must remember earlier readings to
 * notice a change.
 */
#include "frontend/live/gamepad.h"

#include <algorithm>
#include <cmath>

double axisDeflection(int raw, double deadZone, bool quadratic) {
    const double dz = std::clamp(deadZone, 0.0, 0.9);
    // -32768 is one step past full travel: the same full deflection.
    const double v = std::clamp(static_cast<double>(raw) / axisMax, -1.0, 1.0);
    const double beyond = std::fabs(v) - dz;
    if (beyond <= 0.0) return 0.0;
    // Dividing by the remaining travel brings full deflection back to 1; the 0.9 cap keeps the
    // divisor above zero. With a dead zone of 0.12, raw 16384 gives 0.38 / 0.88, about 0.43, or
    // 0.19 squared.
    const double d = beyond / (1.0 - dz);
    return std::copysign(quadratic ? d * d : d, v);
}

int axisFromUnit(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::lrint(std::clamp(value, -1.0, 1.0) * axisMax));
}

namespace {
// Centre plus the deflection's share of the travel toward the edge it points at, rounded
// once, halves to even.
int place(double deflection, int centre, int low, int high) {
    // The centre need not be midway: 320 in 0 .. 630 leaves 320 units left but 310 right.
    const double travel = deflection < 0.0 ? centre - low : high - centre;
    return std::clamp(centre + static_cast<int>(std::lrint(deflection * travel)), low, high);
}
}  // namespace

StickPosition stickPosition(int rawX, int rawY, const PadChoices& choices, const DriverRange& range) {
    return {place(axisDeflection(rawX, choices.deadZone, choices.quadratic), stickCentreX, range.xMin, range.xMax),
            place(axisDeflection(rawY, choices.deadZone, choices.quadratic), stickCentreY, range.yMin, range.yMax)};
}

std::optional<PadButton> padButtonFromStandardIndex(int index) {
    using B = PadButton;
    // The order here is the browser's numbering, not the enum's: index 16 is guide.
    constexpr B table[] = {B::a,         B::b,          B::x,         B::y,          B::leftShoulder, B::rightShoulder,
                           B::leftTrigger, B::rightTrigger, B::back,   B::start,      B::leftStick,    B::rightStick,
                           B::dpadUp,    B::dpadDown,   B::dpadLeft,  B::dpadRight,  B::guide};
    if (index < 0 || index >= static_cast<int>(std::size(table))) return std::nullopt;
    return table[index];
}

bool triggerPressed(int raw) { return raw >= axisMax / 2; }
