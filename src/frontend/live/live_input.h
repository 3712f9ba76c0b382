// What a person's mouse and keyboard do in the window, apart from the window system: the
// key translation, the pointer capture, the buttons and the motion scaling. The SDL layer
// turns its events into these calls; the key codes and modifier bits are SDL's values
// (fixed by its ABI, checked against its headers where SDL is compiled in).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keycode {
constexpr int32_t scancodeMask = 1 << 30;
constexpr int32_t fromScancode(int scancode) { return scancodeMask | scancode; }
constexpr int32_t enter = '\r', escape = 27, backspace = '\b', tab = '\t', space = ' ', del = 127;
constexpr int32_t f1 = fromScancode(58), f10 = fromScancode(67), f11 = fromScancode(68), f12 = fromScancode(69);
constexpr int32_t insert = fromScancode(73), home = fromScancode(74), pageUp = fromScancode(75);
constexpr int32_t end = fromScancode(77), pageDown = fromScancode(78);
constexpr int32_t right = fromScancode(79), left = fromScancode(80), down = fromScancode(81), up = fromScancode(82);
constexpr int32_t keypadEnter = fromScancode(88);
constexpr int32_t keypad1 = fromScancode(89), keypad9 = fromScancode(97), keypad0 = fromScancode(98);
}  // namespace keycode

namespace keymod {
constexpr uint16_t leftShift = 0x0001, leftCtrl = 0x0040, leftAlt = 0x0100;
constexpr uint16_t shift = leftShift | 0x0002;
constexpr uint16_t ctrl = leftCtrl | 0x0080;
constexpr uint16_t alt = leftAlt | 0x0200;
constexpr uint16_t numLock = 0x1000;
}  // namespace keymod

// What a key press means. Characters do not come from key presses but from text input
// (so the layout and case are the system's); a press gives the keys without one.
struct KeyAction {
    enum class Kind { none, gameKey, toggleFullscreen, releasePointer, screenshot };
    Kind kind = Kind::none;
    std::string key;  // gameKey: the game's key string
};
KeyAction translateKey(int32_t keycode, uint16_t modifiers);

// The game's keys for typed text: one per printable ASCII character; others are dropped.
std::vector<std::string> keysForText(std::string_view utf8);

// Mouse motion in window pixels to driver units, keeping the fractions for later moves.
class MotionScaler {
public:
    explicit MotionScaler(double unitsPerPixel);
    struct Step {
        int dx, dy;
    };
    Step move(int dx, int dy);

private:
    int64_t factor_;              // units per pixel, fixed point
    int64_t restX_ = 0, restY_ = 0;  // the part of a unit not moved yet, fixed point
};

// The window's input state: whether the pointer is captured, which buttons are down, and
// where each event goes. With `feedsGame` false (a replay) nothing reaches the game and the
// pointer is never captured; the frontend's own keys still work.
class LiveInput {
public:
    LiveInput(double unitsPerPixel, bool feedsGame);

    void focusGained();
    void focusLost();
    void motion(int dx, int dy);
    void buttonDown(int bit);  // bit 1 left, 2 right
    void buttonUp(int bit);
    // The frontend's own action for a key press (toggleFullscreen or screenshot) for the
    // caller to carry out; game keys are typed into the key buffer here.
    KeyAction::Kind keyDown(int32_t keycode, uint16_t modifiers, bool repeat);
    void text(std::string_view utf8);

    bool captured() const { return captured_; }

private:
    void setButtons(int buttons);

    MotionScaler scaler_;
    bool feedsGame_;
    bool captured_ = false;
    bool releasedByUser_ = false;  // Ctrl+F10: stays free until a click, even on refocus
    int buttons_ = 0;
    int swallowed_ = 0;            // buttons whose press captured the pointer: their release too
    std::string keypadDigit_;      // typed by a keypad press: its text echo, if one follows, is dropped
};
