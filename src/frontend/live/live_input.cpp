#include "frontend/live/live_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "run/options.h"

// The bindings name the pad's buttons in PadButton's order.
static_assert(padButtonCount == static_cast<int>(PadButton::count));

namespace {
KeyAction::Kind frontendKind(BindAction action) {
    using Kind = KeyAction::Kind;
    switch (action) {
    case BindAction::recentre: return Kind::recentre;
    case BindAction::stickMarker: return Kind::toggleMarker;
    case BindAction::aimMarker: return Kind::toggleAimMarker;
    case BindAction::release: return Kind::releasePointer;
    case BindAction::screenshot: return Kind::screenshot;
    case BindAction::fullscreen: return Kind::toggleFullscreen;
    case BindAction::quickSave: return Kind::quickSave;
    case BindAction::quickLoad: return Kind::quickLoad;
    case BindAction::pause: return Kind::pause;
    case BindAction::rewind: return Kind::rewind;
    case BindAction::help: return Kind::help;
    default: return Kind::none;
    }
}
}  // namespace

KeyAction translateKey(int32_t code, uint16_t modifiers, const KeyBindings& bindings) {
    using Kind = KeyAction::Kind;
    const bool alt = modifiers & keymod::alt, ctrl = modifiers & keymod::ctrl, shift = modifiers & keymod::shift;
    auto game = [](std::string key) { return KeyAction{Kind::gameKey, std::move(key)}; };
    auto scan = [&](int c) { return game(scanCodeKey(c)); };

    if (const BindAction bound = bindings.forKey(code, shift, ctrl, alt); bound != BindAction::count) {
        const BindableAction& a = bindable(bound);
        if (a.gameKey.empty()) return {frontendKind(bound), {}};
        // Typed as text, in the system's layout and case (Caps Lock included), as before.
        if (!shift && !ctrl && !alt && plainCharacter(code) == a.gameKey) return {};
        return game(std::string(a.gameKey));
    }
    if (code == keycode::enter || code == keycode::keypadEnter) return game("\r");
    // Alt+F4 closes the window even where no window manager does it for us.
    if (code == keycode::f1 + 3 && alt) return {Kind::closeWindow, {}};
    if (code >= keycode::f1 && code <= keycode::f10) return scan(59 + (code - keycode::f1));
    if (code >= keycode::keypad1 && code <= keycode::keypad0) {
        // With Num Lock on, the digit arrives as text; without it, it is still a digit.
        if (modifiers & keymod::numLock) return {};
        return game(std::string(1, code == keycode::keypad0 ? '0' : static_cast<char>('1' + (code - keycode::keypad1))));
    }
    switch (code) {
    case keycode::escape: return game("\x1b");
    case keycode::backspace: return game("\b");
    case keycode::f11: return scan(133);
    case keycode::up: return scan(72);
    case keycode::down: return scan(80);
    case keycode::left: return scan(75);
    case keycode::right: return scan(77);
    case keycode::end: return scan(79);
    case keycode::pageUp: return scan(73);
    case keycode::pageDown: return scan(81);
    case keycode::insert: return scan(82);
    case keycode::del: return scan(83);
    default: return {};
    }
}

PadPress padPress(PadButton button, const KeyBindings& bindings) {
    const BindAction bound = bindings.forPadButton(static_cast<int>(button));
    if (bound == BindAction::count) return {};
    const BindableAction& a = bindable(bound);
    if (a.pointerButton) return {a.pointerButton, "", KeyAction::Kind::none};
    return {0, std::string(a.gameKey), frontendKind(bound)};
}

std::vector<std::string> keysForText(std::string_view utf8) {
    std::vector<std::string> keys;
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u < 127) keys.emplace_back(1, c);
    }
    return keys;
}

namespace {
constexpr int fixedBits = 20;
constexpr int64_t fixedOne = int64_t{1} << fixedBits;

// Moves the whole units of `rest` out, toward zero, leaving the fraction.
int takeWhole(int64_t& rest) {
    const int64_t whole = rest / fixedOne;  // truncates toward zero
    rest -= whole * fixedOne;
    return static_cast<int>(whole);
}
}  // namespace

namespace {
// The options' least sensitivity is the least that rounds to one fixed-point unit here.
static_assert(leastMouseSensitivity * fixedOne == 0.5);
// To the nearest unit, a half up, exactly on every system: MinGW's llround adds a half
// first, so the double just below a half came out as a whole unit there.
int64_t fixedFactor(double unitsPerPixel) {
    const double scaled = std::clamp(unitsPerPixel, 0.0, mostMouseSensitivity) * fixedOne;  // exact: a power of two
    const double whole = std::trunc(scaled);
    return static_cast<int64_t>(whole) + (scaled - whole >= 0.5 ? 1 : 0);
}
}  // namespace

MotionScaler::MotionScaler(Sensitivity unitsPerPixel)
    : factorX_(fixedFactor(unitsPerPixel.x)), factorY_(fixedFactor(unitsPerPixel.y)) {}

MotionScaler::Step MotionScaler::move(int dx, int dy) {
    // Pixel counts of one event are small; the clamp only guards against nonsense.
    restX_ += std::clamp<int64_t>(dx, -100000, 100000) * factorX_;
    restY_ += std::clamp<int64_t>(dy, -100000, 100000) * factorY_;
    return {takeWhole(restX_), takeWhole(restY_)};
}

LiveInput::LiveInput(Sensitivity unitsPerPixel, bool feedsGame, PadChoices pad, KeyBindings bindings)
    : scaler_(unitsPerPixel), pad_(pad), feedsGame_(feedsGame), bindings_(std::move(bindings)) {}

void LiveInput::setHeld(bool held) {
    if (held == held_) return;
    held_ = held;
    if (held) {
        captured_ = false;
        swallowed_ = 0;
        for (bool& b : padHeld_) b = false;
        padButtons_ = 0;
        setButtons(0);
    } else if (feedsGame_ && !releasedByUser_) {
        captured_ = true;
    }
}

KeyAction::Kind LiveInput::keyUp(int32_t code, uint16_t modifiers) {
    const bool shift = modifiers & keymod::shift, ctrl = modifiers & keymod::ctrl, alt = modifiers & keymod::alt;
    // Whatever modifiers were let go first: the key itself ends the hold.
    if (bindings_.forKey(code, shift, ctrl, alt) == BindAction::rewind ||
        bindings_.forKey(code, false, false, false) == BindAction::rewind)
        return KeyAction::Kind::rewind;
    return KeyAction::Kind::none;
}

void LiveInput::setButtons(int buttons) {
    buttons_ = buttons & 3;
    if (feedsGame_) pointerSetButtons(buttons_ | padButtons_);
}

void LiveInput::recentre() {
    if (!feedsGame_ || held_) return;
    pointerMoveTo(stickCentreX, stickCentreY);
    scaler_.drop();
}

void LiveInput::padStickMoved() {
    const DriverRange range{pointerDriver.xMin, pointerDriver.xMax, pointerDriver.yMin, pointerDriver.yMax};
    const StickPosition at = stickPosition(stickX_, stickY_, pad_, range);
    // Only a change moves the pointer: a stick resting in its dead zone leaves the mouse alone.
    if (at.x == padPlaced_.x && at.y == padPlaced_.y) return;
    padPlaced_ = at;
    if (!feedsGame_ || held_) return;
    pointerMoveTo(at.x, at.y);
    scaler_.drop();
}

KeyAction::Kind LiveInput::padAxis(PadAxis axis, int raw) {
    if (!pad_.enabled) return KeyAction::Kind::none;
    switch (axis) {
    case PadAxis::leftX:
        stickX_ = raw;
        padStickMoved();
        break;
    case PadAxis::leftY:
        stickY_ = raw;
        padStickMoved();
        break;
    case PadAxis::leftTrigger:
    case PadAxis::rightTrigger: {
        const PadButton b = axis == PadAxis::leftTrigger ? PadButton::leftTrigger : PadButton::rightTrigger;
        const bool down = triggerPressed(raw);
        if (down != padHeld_[static_cast<int>(b)]) return padButton(b, down);
        break;
    }
    }
    return KeyAction::Kind::none;
}

KeyAction::Kind LiveInput::padButton(PadButton button, bool down) {
    const int index = static_cast<int>(button);
    if (!pad_.enabled || index < 0 || index >= static_cast<int>(PadButton::count)) return KeyAction::Kind::none;
    if (padHeld_[index] == down) return KeyAction::Kind::none;
    padHeld_[index] = down;
    const PadPress press = padPress(button, bindings_);
    if (press.pointerButton) {
        int bits = 0;
        for (int i = 0; i < static_cast<int>(PadButton::count); ++i)
            if (padHeld_[i]) bits |= padPress(static_cast<PadButton>(i), bindings_).pointerButton;
        padButtons_ = bits & 3;
        setButtons(buttons_);
    }
    if (!down) return KeyAction::Kind::none;
    if (!feedsGame_) return press.key == "\x1b" ? KeyAction::Kind::closeWindow : frontendAction(press.frontend, false);
    if (held_ || guarded_) return frontendAction(press.frontend, false);
    if (!press.key.empty()) keyboardPush(press.key);
    // Any button answers the end-of-game screen; those without a key of their own type
    // Enter there, which the game matches with nothing else.
    else if (waiting_) keyboardPush("\r");
    return frontendAction(press.frontend, false);
}

void LiveInput::padRemoved() {
    for (bool& held : padHeld_) held = false;
    padButtons_ = 0;
    setButtons(buttons_);
    const StickPosition left = padPlaced_;
    stickX_ = stickY_ = 0;
    padPlaced_ = {stickCentreX, stickCentreY};
    // A stick held off centre as the pad went would keep the craft turning. Only where the
    // stick itself put the pointer: a mouse that moved it since keeps its place.
    if (feedsGame_ && (left.x != stickCentreX || left.y != stickCentreY) && pointerDriver.x == left.x &&
        pointerDriver.y == left.y)
        recentre();
}

void LiveInput::focusGained() {
    if (feedsGame_ && !releasedByUser_) captured_ = true;
}

void LiveInput::focusLost() {
    captured_ = false;
    swallowed_ = 0;
    // The pad's releases would not come either.
    for (bool& held : padHeld_) held = false;
    padButtons_ = 0;
    // The releases would go to another window: let go of the buttons now.
    setButtons(0);
}

void LiveInput::motion(int dx, int dy) {
    if (!captured_ || held_) return;
    const MotionScaler::Step step = scaler_.move(dx, dy);
    if (step.dx != 0 || step.dy != 0) pointerMoveBy(step.dx, step.dy);
}

void LiveInput::buttonDown(int bit) {
    bit &= 7;
    if (!feedsGame_ || bit == 0 || held_) return;
    if (!captured_) {
        // This click only takes the pointer back.
        captured_ = true;
        releasedByUser_ = false;
        swallowed_ |= bit;
        return;
    }
    if (bit & 4) recentre();
    setButtons(buttons_ | (bit & 3));
}

void LiveInput::buttonUp(int bit) {
    bit &= 7;
    if (swallowed_ & bit) {
        swallowed_ &= ~bit;
        return;
    }
    if (buttons_ & bit) setButtons(buttons_ & ~bit);
}

KeyAction::Kind LiveInput::keyDown(int32_t code, uint16_t modifiers, bool repeat) {
    const KeyAction action = translateKey(code, modifiers, bindings_);
    echo_.clear();
    // A key held down since before the end screen: its repeats, and the text each one
    // types, do not answer it.
    if (waiting_ && repeat && (action.kind == KeyAction::Kind::none || action.kind == KeyAction::Kind::gameKey)) {
        echo_ = typedCharacter(code);
        return KeyAction::Kind::none;
    }
    if (action.kind == KeyAction::Kind::none) return action.kind;
    // The press did its own work: the text it may make too (a bound letter, a keypad digit
    // that some systems still send as text) is not typed into the game.
    echo_ = typedCharacter(code);
    if (action.kind != KeyAction::Kind::gameKey) return frontendAction(action.kind, repeat);
    // Esc is the game's way out; a replay, which takes no keys, ends on it too.
    if (!feedsGame_ && action.key == "\x1b") return KeyAction::Kind::closeWindow;
    // A held key's repeats never answer the end screen; nothing reaches a held game.
    if (held_ || guarded_) return KeyAction::Kind::none;
    if (feedsGame_) keyboardPush(action.key);
    return KeyAction::Kind::none;
}

KeyAction::Kind LiveInput::frontendAction(KeyAction::Kind kind, bool repeat) {
    switch (kind) {
    case KeyAction::Kind::releasePointer:
        if (!repeat && captured_) {
            captured_ = false;
            releasedByUser_ = true;
            swallowed_ = 0;
            setButtons(0);
        }
        return KeyAction::Kind::none;
    case KeyAction::Kind::recentre:
        recentre();
        return KeyAction::Kind::none;
    case KeyAction::Kind::toggleFullscreen:
    case KeyAction::Kind::screenshot:
    case KeyAction::Kind::toggleMarker:
    case KeyAction::Kind::quickSave:
    case KeyAction::Kind::quickLoad:
    case KeyAction::Kind::pause:
    case KeyAction::Kind::rewind:
    case KeyAction::Kind::help:
    case KeyAction::Kind::toggleAimMarker: return repeat ? KeyAction::Kind::none : kind;
    case KeyAction::Kind::closeWindow: return kind;
    default: return KeyAction::Kind::none;
    }
}

void LiveInput::text(std::string_view utf8) {
    // Case aside: Caps Lock or Shift may change a bound letter's text.
    const bool echo = !echo_.empty() && utf8.size() == 1 && std::tolower(static_cast<unsigned char>(utf8[0])) == echo_[0];
    echo_.clear();
    if (!feedsGame_ || echo || held_ || guarded_) return;
    for (const std::string& key : keysForText(utf8)) keyboardPush(key);
}
