// A gamepad as the game's pointer device: the left stick sets the stick position
// absolutely, the triggers and shoulders hold the two buttons, the face and menu buttons
// type keys. Framework-free: the window (SDL's game controller) and the browser (the
// Gamepad API) both translate their pads into these calls, so a pad flies the same in both.
#pragma once
#include <optional>
#include <string>

// The driver's ranges the game sets at start-up, and its rest position.
struct DriverRange {
    int xMin = 0, xMax = 630;
    int yMin = 0, yMax = 199;
};
constexpr int stickCentreX = 320, stickCentreY = 100;

// The player's pad choices (kept in the settings file).
struct PadChoices {
    bool enabled = true;
    double deadZone = 0.12;  // part of each axis's travel, 0 .. 0.9, that counts as centre
    bool quadratic = false;  // the deflection squared (sign kept): finer near the centre
};

// An axis reading as the pad reports it: -32768 .. 32767, 0 at rest.
constexpr int axisMax = 32767;
// A reading of -1 .. 1 (the browser's) in those units; NaN counts as rest.
int axisFromUnit(double value);

// One axis's deflection, -1 .. 1: 0 inside the dead zone, and beyond it growing from 0, so
// the first push past the dead zone is a gentle one and full travel is still full;
// growing with the square of the push past the dead zone when `quadratic`.
double axisDeflection(int raw, double deadZone, bool quadratic = false);

// Where the driver stands for a stick at (rawX, rawY): the centre at rest, the range's
// edges at full deflection (pushing the stick up is negative Y, forward). Each axis is
// mapped by itself, so a straight push forward never turns.
struct StickPosition {
    int x, y;
};
StickPosition stickPosition(int rawX, int rawY, const PadChoices& choices, const DriverRange& range = {});

// The buttons of a standard pad by position (south face button = a, ...).
enum class PadButton {
    a, b, x, y, back, guide, start, leftStick, rightStick, leftShoulder, rightShoulder,
    dpadUp, dpadDown, dpadLeft, dpadRight, leftTrigger, rightTrigger, count
};

// The browser's standard Gamepad mapping numbers its buttons its own way; nullopt for
// numbers it does not define.
std::optional<PadButton> padButtonFromStandardIndex(int index);

// An analogue trigger (0 .. 32767) counts as pressed from halfway.
bool triggerPressed(int raw);
