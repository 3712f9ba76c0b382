// Key bindings: which keys and pad buttons stand for the game's inputs and the frontend's
// own actions, read from the settings file as "bind.ACTION = key, key, ...". A binding
// stands for the character (or pointer button) the game already reads, so the game and
// its recordings never see it. Pure: no I/O; the parser returns values or messages.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Key codes as the window reports them (SDL's values, fixed by its ABI and checked
// against its headers where SDL is compiled in): a printable key is its unshifted ASCII
// character, any other key its scan code with bit 30 set.
namespace keycode {
constexpr int32_t scancodeMask = 1 << 30;
constexpr int32_t fromScancode(int scancode) { return scancodeMask | scancode; }
constexpr int32_t enter = '\r', escape = 27, backspace = '\b', tab = '\t', space = ' ', del = 127;
constexpr int32_t f1 = fromScancode(58), f10 = fromScancode(67), f11 = fromScancode(68), f12 = fromScancode(69);
constexpr int32_t insert = fromScancode(73), home = fromScancode(74), pageUp = fromScancode(75);
constexpr int32_t end = fromScancode(77), pageDown = fromScancode(78);
constexpr int32_t right = fromScancode(79), left = fromScancode(80), down = fromScancode(81), up = fromScancode(82);
constexpr int32_t keypadDivide = fromScancode(84), keypadMultiply = fromScancode(85);
constexpr int32_t keypadMinus = fromScancode(86), keypadPlus = fromScancode(87), keypadEnter = fromScancode(88);
constexpr int32_t keypad1 = fromScancode(89), keypad9 = fromScancode(97), keypad0 = fromScancode(98);
constexpr int32_t keypadPeriod = fromScancode(99);
constexpr int32_t pause = fromScancode(72);
}  // namespace keycode

// What a binding can stand for. To add one: a value here (before `count`) and its row
// in bindableActions.
enum class BindAction {
    // The game's: each types one character into the game's key table...
    fire, terrainFollowing, detail, palette, radar, turnLeft, turnRight, forward, back, quit,
    // ...or, for these two, holds a pointer button (a key types + or -).
    descend, climb,
    // The frontend's own.
    recentre, stickMarker, aimMarker, release, screenshot, fullscreen, quickSave, quickLoad, pause, rewind, help,
    count
};
constexpr int bindActionCount = static_cast<int>(BindAction::count);

struct BindableAction {
    BindAction action;
    std::string_view name;      // as in "bind.NAME"
    std::string_view gameKey;   // the character it types into the game; "" for the frontend's
    int pointerButton;          // descend 1, climb 2 (what a pad button holds); else 0
    std::string_view defaults;  // the default keys, as a binding would list them
};
extern const std::array<BindableAction, bindActionCount> bindableActions;
const BindableAction& bindable(BindAction action);

// Pad buttons by position, as PadButton numbers them.
constexpr int padButtonCount = 17;

// One key with the modifiers that must be held with it, or one pad button.
struct KeyChord {
    int32_t code = 0;   // a keycode; unused for a pad button
    int padButton = -1; // 0 .. padButtonCount - 1 for a pad button, else -1
    bool shift = false, ctrl = false, alt = false;
    bool operator==(const KeyChord&) const = default;
};

// The keys of each action, the defaults until a binding replaces them.
struct KeyBindings {
    std::array<std::vector<KeyChord>, bindActionCount> keys;
    KeyBindings();  // the defaults
    const std::vector<KeyChord>& of(BindAction action) const { return keys[static_cast<int>(action)]; }
    // The action a key press with these modifiers stands for (Num Lock, Caps Lock and the
    // like are not modifiers here); count when none. A key that types no character, bound
    // without modifiers, stands for its action with any modifiers that no binding claims.
    BindAction forKey(int32_t code, bool shift, bool ctrl, bool alt) const;
    BindAction forPadButton(int button) const;
};

// "space, keypad-0, ctrl+f10, pad-a": names from keyNames() or pad-BUTTON, each with any of
// shift+, ctrl+, alt+ before it, in any case, separated by commas; "none" for no keys.
// Empty `error` when good.
std::vector<KeyChord> parseKeyList(std::string_view text, std::string& error);

// The characters the game reads as its own keys besides the actions' (the detail keys).
constexpr std::string_view detailKeys = "xycvXYCV";

// The game's character a key chord types, where it types one the game reads (an action's
// game key or a detail key): "a" for a, "A" for shift+a, "+" for keypad-plus, Esc for
// escape with any modifiers. Empty for the others.
std::string_view gameCharacterOf(const KeyChord& chord);

// A "bind.NAME" setting: NAME an action's name, `value` its keys. Replaces that action's
// keys in `bindings`, and takes them from any other action that had them; on error
// (returned, else "") everything stays as it was. The game's own keys and Esc always work
// as typed: a binding that gives one of them to another action is an error.
std::string applyBinding(KeyBindings& bindings, std::string_view name, std::string_view value);

// How a key chord is written in a binding: "ctrl+f10", "pad-a".
std::string chordName(const KeyChord& chord);
// The character a key types by itself, without modifiers, where it has one: "a", " ", "+".
// Empty for keys without one (f1, keypad-plus, enter).
std::string_view plainCharacter(int32_t code);
// The character a key may type as text besides its press: plainCharacter's, and the
// keypad's digits and signs ("+" for keypad-plus). Empty for the others.
std::string_view typedCharacter(int32_t code);
// Every key name a binding takes, for the help text.
std::vector<std::string_view> keyNames();
// The help text's part on bindings: the syntax, the key names and the defaults.
std::string bindingsHelp();
