#include "frontend/live/gamepad.h"

#include <algorithm>
#include <cmath>

double axisDeflection(int raw, double deadZone) {
    const double dz = std::clamp(deadZone, 0.0, 0.9);
    // -32768 is one step past full travel: the same full deflection.
    const double v = std::clamp(static_cast<double>(raw) / axisMax, -1.0, 1.0);
    const double beyond = std::fabs(v) - dz;
    if (beyond <= 0.0) return 0.0;
    return std::copysign(beyond / (1.0 - dz), v);
}

int axisFromUnit(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::lrint(std::clamp(value, -1.0, 1.0) * axisMax));
}

namespace {
// Centre plus the deflection's share of the travel toward the edge it points at, rounded
// once, halves to even.
int place(double deflection, int centre, int low, int high) {
    const double travel = deflection < 0.0 ? centre - low : high - centre;
    return std::clamp(centre + static_cast<int>(std::lrint(deflection * travel)), low, high);
}
}  // namespace

StickPosition stickPosition(int rawX, int rawY, const PadChoices& choices, const DriverRange& range) {
    return {place(axisDeflection(rawX, choices.deadZone), stickCentreX, range.xMin, range.xMax),
            place(axisDeflection(rawY, choices.deadZone), stickCentreY, range.yMin, range.yMax)};
}

std::optional<PadButton> padButtonFromStandardIndex(int index) {
    using B = PadButton;
    constexpr B table[] = {B::a,         B::b,          B::x,         B::y,          B::leftShoulder, B::rightShoulder,
                           B::leftTrigger, B::rightTrigger, B::back,   B::start,      B::leftStick,    B::rightStick,
                           B::dpadUp,    B::dpadDown,   B::dpadLeft,  B::dpadRight,  B::guide};
    if (index < 0 || index >= static_cast<int>(std::size(table))) return std::nullopt;
    return table[index];
}

bool triggerPressed(int raw) { return raw >= axisMax / 2; }

PadAction padAction(PadButton button) {
    switch (button) {
    case PadButton::leftTrigger:
    case PadButton::leftShoulder: return {1, ""};   // descend
    case PadButton::rightTrigger:
    case PadButton::rightShoulder: return {2, ""};  // climb
    case PadButton::a: return {0, " "};             // fire
    case PadButton::b: return {0, "a"};             // terrain following
    case PadButton::x: return {0, "m"};             // radar
    case PadButton::y: return {0, "l"};             // palette
    case PadButton::back: return {0, "s"};          // rendering detail
    case PadButton::start: return {0, "\x1b"};
    case PadButton::dpadLeft: return {0, "4"};      // the fixed turns and steps
    case PadButton::dpadRight: return {0, "6"};
    case PadButton::dpadUp: return {0, "8"};
    case PadButton::dpadDown: return {0, "2"};
    default: return {};
    }
}
