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

#include "frontend/live/gamepad.h"
#include "run/bindings.h"


namespace keymod {
constexpr uint16_t leftShift = 0x0001, leftCtrl = 0x0040, leftAlt = 0x0100;
constexpr uint16_t shift = leftShift | 0x0002;
constexpr uint16_t ctrl = leftCtrl | 0x0080;
constexpr uint16_t alt = leftAlt | 0x0200;
constexpr uint16_t numLock = 0x1000;
}  // namespace keymod

// What a key press means. Characters do not come from key presses but from text input
// (so the layout and case are the system's); a press gives the keys without one, the
// bound keys, and the frontend's own actions.
struct KeyAction {
    enum class Kind {
        none, gameKey, toggleFullscreen, releasePointer, screenshot, toggleMarker, toggleAimMarker, recentre, closeWindow,
        quickSave, quickLoad, pause, rewind, help
    };
    Kind kind = Kind::none;
    std::string key;  // gameKey: the game's key string
};
// By `bindings` first: a bound key gives its action (a game action its character). A key
// bound to a game action that types that very character by itself gives nothing here:
// its text does it, as it does for every unbound character.
KeyAction translateKey(int32_t keycode, uint16_t modifiers, const KeyBindings& bindings = {});
// What a pad button stands for by `bindings`: the pointer button it holds (1 descend,
// 2 climb), or the game key it types, or the frontend's action; all empty when unbound.
struct PadPress {
    int pointerButton = 0;
    std::string key;
    KeyAction::Kind frontend = KeyAction::Kind::none;
};
PadPress padPress(PadButton button, const KeyBindings& bindings);

// The game's keys for typed text: one per printable ASCII character; others are dropped.
std::vector<std::string> keysForText(std::string_view utf8);

// Driver units per pixel of mouse motion, per axis. The driver's range is 630 units wide
// and 199 high: these defaults give full turn and full speed for about the same hand
// movement, 320 pixels from the centre either way.
struct Sensitivity {
    double x = 1.0, y = 0.3125;
};

// Mouse motion in window pixels to driver units, keeping the fractions for later moves.
class MotionScaler {
public:
    explicit MotionScaler(Sensitivity unitsPerPixel);
    struct Step {
        int dx, dy;
    };
    Step move(int dx, int dy);
    // Forgets the fractions, after the pointer was put somewhere by other means.
    void drop() { restX_ = restY_ = 0; }

private:
    int64_t factorX_, factorY_;      // units per pixel, fixed point
    int64_t restX_ = 0, restY_ = 0;  // the part of a unit not moved yet, fixed point
};

// The analogue inputs of a pad that the game uses.
enum class PadAxis { leftX, leftY, leftTrigger, rightTrigger };

// The window's input state: whether the pointer is captured, which buttons are down, and
// where each event goes. With `feedsGame` false (a replay) nothing reaches the game and the
// pointer is never captured; the frontend's own keys still work, and Esc ends the session
// (closeWindow), as it ends a game. A pad works beside the
// mouse: the stick puts the pointer where it points whenever it moves, the mouse moves it
// from there, and either's buttons hold the game's buttons.
class LiveInput {
public:
    LiveInput(Sensitivity unitsPerPixel, bool feedsGame, PadChoices pad = {}, KeyBindings bindings = {});

    void focusGained();
    void focusLost();
    void motion(int dx, int dy);
    void buttonDown(int bit);  // bit 1 left, 2 right, 4 middle (recentres)
    void buttonUp(int bit);
    // The stick back at the rest position (320, 100), moved as motion moves it.
    void recentre();
    // A pad: axis readings -32768 .. 32767 (triggers 0 .. 32767), buttons by position.
    // A trigger pressed or let go is its button's press (padButton's return).
    KeyAction::Kind padAxis(PadAxis axis, int raw);
    // A press may stand for one of the frontend's own actions, returned for the caller to
    // carry out as keyDown's.
    KeyAction::Kind padButton(PadButton button, bool down);
    // The pad went away: its buttons are let go, and a stick it left off centre goes back.
    void padRemoved();
    // While the game waits for a key, every pad button answers: those without a key of
    // their own (triggers, shoulders, stick clicks, guide) type Enter.
    void setWaiting(bool waiting) { waiting_ = waiting; }
    // Paused or rewinding: nothing reaches the game, the pointer is let go (and taken back
    // when the hold ends, unless the player freed it). The frontend's own keys still work.
    void setHeld(bool held);
    // The end screen's first moments: keys, text and pad presses do not reach the game, so
    // one pressed or held before the screen showed cannot answer it.
    void setGuarded(bool guarded) { guarded_ = guarded; }
    // A key let go: rewind when it is a rewind key (its hold ends), else none.
    KeyAction::Kind keyUp(int32_t keycode, uint16_t modifiers);
    // The frontend's own action for a key press (toggleFullscreen, screenshot or
    // toggleMarker) for the caller to carry out; game keys are typed into the key buffer here.
    KeyAction::Kind keyDown(int32_t keycode, uint16_t modifiers, bool repeat);
    void text(std::string_view utf8);

    bool captured() const { return captured_; }

private:
    void setButtons(int buttons);
    // Carries out release and recentre here; returns the others for the caller (toggles
    // only on a first press, not the key's repeats).
    KeyAction::Kind frontendAction(KeyAction::Kind kind, bool repeat);
    void padStickMoved();

    MotionScaler scaler_;
    PadChoices pad_;
    int stickX_ = 0, stickY_ = 0;               // the pad's last readings
    StickPosition padPlaced_{stickCentreX, stickCentreY};  // where the stick last put the pointer
    bool padHeld_[static_cast<int>(PadButton::count)] = {};
    int padButtons_ = 0;                         // the pointer buttons the pad holds
    bool waiting_ = false;
    bool held_ = false, guarded_ = false;
    bool feedsGame_;
    bool captured_ = false;
    bool releasedByUser_ = false;  // Ctrl+F10: stays free until a click, even on refocus
    int buttons_ = 0;
    int swallowed_ = 0;            // buttons whose press captured the pointer: their release too
    KeyBindings bindings_;
    std::string echo_;             // a press did its own typing: this text, if it follows, is dropped
};
