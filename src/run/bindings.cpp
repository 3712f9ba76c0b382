/*
 * Turns the key lists of the settings into chords and answers which action a pressed key or pad
 * button stands for. A list is split and checked by parseKeyList, and applyBinding then refuses
 * chords that belong to the game itself before it stores the rest. The event side asks forKey or
 * forPadButton, both of which search the lists in action order and give BindAction::count when
 * nothing matches. One table of actions supplies the names, defaults and game keys throughout, and
 * the key name tables serve reading, printing and the help text alike.
 */
#include "run/bindings.h"

#include <algorithm>
#include <cctype>

#include "formats/number_text.h"

// Rows must stand in the order of BindAction, since bindable() uses the action's value as the
// index. An empty third column means the action has no character of the game's own, so only bound
// keys reach it.
const std::array<BindableAction, bindActionCount> bindableActions = {{
    {BindAction::fire, "fire", " ", 0, "space, pad-a"},
    {BindAction::terrainFollowing, "terrain-following", "a", 0, "a, pad-b"},
    {BindAction::detail, "detail", "s", 0, "s, pad-back"},
    {BindAction::palette, "palette", "l", 0, "l, pad-y"},
    {BindAction::radar, "radar", "m", 0, "m, pad-x"},
    {BindAction::turnLeft, "turn-left", "4", 0, "4, pad-left"},
    {BindAction::turnRight, "turn-right", "6", 0, "6, pad-right"},
    {BindAction::forward, "forward", "8", 0, "8, pad-up"},
    {BindAction::back, "back", "2", 0, "2, pad-down"},
    {BindAction::quit, "quit", "\x1b", 0, "escape, pad-start"},
    {BindAction::descend, "descend", "+", 1, "plus, keypad-plus, pad-left-trigger, pad-left-shoulder"},
    {BindAction::climb, "climb", "-", 2, "minus, keypad-minus, pad-right-trigger, pad-right-shoulder"},
    {BindAction::recentre, "recentre", "", 0, "home"},
    {BindAction::stickMarker, "stick-marker", "", 0, "tab"},
    {BindAction::aimMarker, "aim-marker", "", 0, "shift+tab"},
    {BindAction::release, "release", "", 0, "ctrl+f10"},
    {BindAction::screenshot, "screenshot", "", 0, "f12"},
    {BindAction::fullscreen, "fullscreen", "", 0, "alt+enter, alt+keypad-enter"},
    {BindAction::quickSave, "quick-save", "", 0, "f5"},
    {BindAction::quickLoad, "quick-load", "", 0, "f9"},
    {BindAction::pause, "pause", "", 0, "p, pause"},
    {BindAction::rewind, "rewind", "", 0, "backspace"},
    {BindAction::help, "help", "", 0, "h"},
}};

// BindAction::count, the lookups' answer for no match, has no row here, so callers must rule it
// out first.
const BindableAction& bindable(BindAction action) { return bindableActions[static_cast<int>(action)]; }

namespace {

struct NamedKey {
    std::string_view name;
    int32_t code;
};

// Keys by name; letters and digits are named by themselves.
constexpr NamedKey namedKeys[] = {
    {"space", keycode::space},       {"enter", keycode::enter},         {"escape", keycode::escape},
    {"tab", keycode::tab},           {"backspace", keycode::backspace}, {"delete", keycode::del},
    {"insert", keycode::insert},     {"home", keycode::home},           {"end", keycode::end},
    {"page-up", keycode::pageUp},    {"page-down", keycode::pageDown},  {"up", keycode::up},
    {"down", keycode::down},         {"left", keycode::left},           {"right", keycode::right},
    {"plus", '+'},                   {"minus", '-'},                    {"equals", '='},
    {"comma", ','},                  {"period", '.'},                   {"slash", '/'},
    {"semicolon", ';'},              {"apostrophe", '\''},              {"backquote", '`'},
    {"left-bracket", '['},           {"right-bracket", ']'},            {"backslash", '\\'},
    {"keypad-plus", keycode::keypadPlus},         {"keypad-minus", keycode::keypadMinus},
    {"keypad-multiply", keycode::keypadMultiply}, {"keypad-divide", keycode::keypadDivide},
    {"keypad-period", keycode::keypadPeriod},     {"keypad-enter", keycode::keypadEnter},
    {"pause", keycode::pause},
};

// A name's position is its button number: keyOf stores the index in the chord and forPadButton
// compares it with the button pressed. Reordering the names would silently move bindings to other
// buttons.
constexpr std::string_view padNames[padButtonCount] = {
    "pad-a",          "pad-b",           "pad-x",      "pad-y",         "pad-back",      "pad-guide",
    "pad-start",      "pad-left-stick",  "pad-right-stick", "pad-left-shoulder", "pad-right-shoulder",
    "pad-up",         "pad-down",        "pad-left",   "pad-right",     "pad-left-trigger", "pad-right-trigger"};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The cast to unsigned char matters because tolower is undefined for negative char values, which
// bytes beyond ASCII can be.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A key's name without modifiers; false when there is no such key.
bool keyOf(std::string_view name, KeyChord& chord) {
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        chord.code = name[0];
        return true;
    }
    // The codes for f1 to f10 are taken as consecutive, so f5 becomes f1 + 4, while f11 and f12
    // have codes of their own. The test for a leading zero refuses "f01", which would otherwise
    // parse as 1.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        const auto n = parseInteger(name.substr(1), 1, 12);
        if (n && name[1] != '0') {
            chord.code = *n <= 10 ? keycode::f1 + static_cast<int32_t>(*n - 1) : *n == 11 ? keycode::f11 : keycode::f12;
            return true;
        }
    }
    // Keypad digits run from 1 to 9 with 0 after them, so "keypad-7" is keypad1 + 6 and 0 needs
    // its own case.
    if (name.size() == 8 && name.starts_with("keypad-") && std::isdigit(static_cast<unsigned char>(name[7]))) {
        chord.code = name[7] == '0' ? keycode::keypad0 : keycode::keypad1 + (name[7] - '1');
        return true;
    }
    for (const NamedKey& k : namedKeys)
        if (k.name == name) {
            chord.code = k.code;
            return true;
        }
    for (int i = 0; i < padButtonCount; ++i)
        if (padNames[i] == name) {
            chord.padButton = i;
            return true;
        }
    return false;
}

}  // namespace

// An empty result is ambiguous: "none" gives it with error empty, a bad list gives it with error
// set, so callers tell them apart by error. One bad item rejects the whole list. Names are matched
// in lower case, so "a, A" yields a single chord.
std::vector<KeyChord> parseKeyList(std::string_view text, std::string& error) {
    error.clear();
    std::vector<KeyChord> keys;
    const std::string all = lower(trimmed(text));
    if (all == "none") return keys;
    if (all.empty()) {
        error = "expected keys separated by commas, or none";
        return {};
    }
    // The views cut from here on point into `all`, which therefore has to stay unchanged until the
    // loop ends.
    std::string_view rest = all;
    for (;;) {
        const size_t comma = rest.find(',');
        const std::string_view item = trimmed(rest.substr(0, comma));
        std::string_view name = item;
        KeyChord chord;
        // Modifiers may come in any order, so "ctrl+shift+a" and "shift+ctrl+a" give equal chords.
        // The plus key itself has to be written "plus", as in "shift+plus".
        for (;;) {
            if (name.starts_with("shift+")) chord.shift = true;
            else if (name.starts_with("ctrl+")) chord.ctrl = true;
            else if (name.starts_with("alt+")) chord.alt = true;
            else break;
            name.remove_prefix(name.find('+') + 1);
        }
        // Catches doubled and trailing commas: "a," leaves an empty last item.
        if (item.empty()) {
            error = "expected a key between the commas";
            return {};
        }
        if (!keyOf(name, chord)) {
            error = "unknown key " + quoted(item);
            return {};
        }
        if (chord.padButton >= 0 && (chord.shift || chord.ctrl || chord.alt)) {
            error = "a pad button takes no shift, ctrl or alt: " + quoted(item);
            return {};
        }
        if (std::find(keys.begin(), keys.end(), chord) == keys.end()) keys.push_back(chord);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return keys;
}

// Parse errors are dropped here, so a mistyped default would leave its action without keys and say
// nothing.
KeyBindings::KeyBindings() {
    std::string ignored;
    for (const BindableAction& a : bindableActions) keys[static_cast<int>(a.action)] = parseKeyList(a.defaults, ignored);
}

// An exact match goes first so that shift+tab finds the aim marker rather than plain tab's stick
// marker; ctrl+tab, bound to nothing by default, then falls back to plain tab. Printable keys get
// no such fallback: with only "p" bound, shift+p finds no action.
BindAction KeyBindings::forKey(int32_t code, bool shift, bool ctrl, bool alt) const {
    auto find = [&](const KeyChord& pressed) {
        for (int i = 0; i < bindActionCount; ++i)
            if (std::find(keys[i].begin(), keys[i].end(), pressed) != keys[i].end()) return static_cast<BindAction>(i);
        return BindAction::count;
    };
    const BindAction exact = find({code, -1, shift, ctrl, alt});
    // A key that types nothing, bound without modifiers, works with any held.
    if (exact != BindAction::count || !plainCharacter(code).empty()) return exact;
    return find({code, -1, false, false, false});
}

BindAction KeyBindings::forPadButton(int button) const {
    // Keyboard chords carry -1 as their pad button, so without the test for >= 0 a button of -1
    // would match the first of them.
    for (int i = 0; i < bindActionCount; ++i)
        for (const KeyChord& k : keys[i])
            if (k.padButton >= 0 && k.padButton == button) return static_cast<BindAction>(i);
    return BindAction::count;
}

// Gives the character the game itself would read from this chord, or an empty view if there is
// none. Keypad keys count by what they type, so keypad-4 belongs to the game just as 4 does.
std::string_view gameCharacterOf(const KeyChord& chord) {
    if (chord.padButton >= 0) return {};
    // Esc types nothing, so bound alone it would answer with any modifiers held.
    if (chord.code == keycode::escape) return bindable(BindAction::quit).gameKey;
    if (chord.ctrl || chord.alt) return {};
    std::string_view typed = typedCharacter(chord.code);
    if (chord.shift) {
        // Shift's other characters depend on the layout; a letter's does not.
        const size_t letter = typed.size() == 1 ? std::string_view("xycv").find(typed[0]) : std::string_view::npos;
        // Relies on detailKeys holding x, y, c, v and then their capitals in the same order:
        // shift+c finds letter 2 and takes position 6, the capital C.
        return letter == std::string_view::npos ? std::string_view() : detailKeys.substr(4 + letter, 1);
    }
    if (typed.size() != 1) return {};
    if (const size_t at = detailKeys.find(typed[0]); at != std::string_view::npos) return detailKeys.substr(at, 1);
    // Actions with an empty game key cannot match, since `typed` is exactly one character by now.
    for (const BindableAction& a : bindableActions)
        if (a.gameKey == typed) return a.gameKey;
    return {};
}

// Returns an empty string on success, otherwise the message to show. Every check comes before the
// first change, so a refused line leaves the bindings as they were. A game key may be listed for
// its own action: 4 is accepted for turn-left but refused for help.
std::string applyBinding(KeyBindings& bindings, std::string_view name, std::string_view value) {
    for (const BindableAction& a : bindableActions)
        if (a.name == name) {
            std::string error;
            std::vector<KeyChord> keys = parseKeyList(value, error);
            if (!error.empty()) return "bind." + std::string(name) + ": " + error;
            for (const KeyChord& k : keys)
                if (const std::string_view c = gameCharacterOf(k); !c.empty() && c != a.gameKey)
                    return "bind." + std::string(name) + ": " + chordName(k) +
                           " is the game's own key and always works as typed";
            // A key stands for one action: the latest binding takes it from any other.
            for (std::vector<KeyChord>& other : bindings.keys)
                std::erase_if(other, [&](const KeyChord& k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); });
            // Replaces the old list rather than adding to it, so "none" leaves the action with no
            // bound keys.
            bindings.keys[static_cast<int>(a.action)] = std::move(keys);
            return "";
        }
    return "bind." + escaped(name) + ": no such action";
}

// The reverse of keyOf, with modifiers written in a fixed order whatever order they were typed in.
std::string chordName(const KeyChord& chord) {
    if (chord.padButton >= 0 && chord.padButton < padButtonCount) return std::string(padNames[chord.padButton]);
    std::string out;
    if (chord.shift) out += "shift+";
    if (chord.ctrl) out += "ctrl+";
    if (chord.alt) out += "alt+";
    // The bound of 128 keeps large key codes away from isalnum, which accepts only character
    // values.
    if (chord.code < 128 && std::isalnum(chord.code)) return out + static_cast<char>(chord.code);
    if (chord.code >= keycode::f1 && chord.code <= keycode::f10) return out + "f" + std::to_string(chord.code - keycode::f1 + 1);
    if (chord.code == keycode::f11 || chord.code == keycode::f12) return out + (chord.code == keycode::f11 ? "f11" : "f12");
    if (chord.code >= keycode::keypad1 && chord.code <= keycode::keypad0)
        return out + "keypad-" + (chord.code == keycode::keypad0 ? '0' : static_cast<char>('1' + chord.code - keycode::keypad1));
    for (const NamedKey& k : namedKeys)
        if (k.code == chord.code) return out + std::string(k.name);
    return out + "?";
}

std::string_view plainCharacter(int32_t code) {
    // Static so that the one-character views handed out stay valid after the return. Position 0
    // holds the space, so 'a' (97) is found at 65.
    static const std::string printable = [] {
        std::string s;
        for (int c = 32; c < 127; ++c) s += static_cast<char>(c);
        return s;
    }();
    if (code >= 32 && code < 127) return std::string_view(printable).substr(code - 32, 1);
    return {};
}

// Unlike plainCharacter, this also translates the keypad: keypad-5 gives "5". forKey uses the
// plain version, so keypad keys still count there as typing nothing.
std::string_view typedCharacter(int32_t code) {
    switch (code) {
    case keycode::keypadPlus: return "+";
    case keycode::keypadMinus: return "-";
    case keycode::keypadMultiply: return "*";
    case keycode::keypadDivide: return "/";
    case keycode::keypadPeriod: return ".";
    case keycode::keypad0: return "0";
    default: break;
    }
    if (code >= keycode::keypad1 && code < keycode::keypad0) return std::string_view("123456789").substr(code - keycode::keypad1, 1);
    return plainCharacter(code);
}

std::vector<std::string_view> keyNames() {
    // These four entries are ranges for display, standing for the keys that keyOf recognises by
    // rule instead of by table.
    std::vector<std::string_view> names = {"a .. z", "0 .. 9", "f1 .. f12", "keypad-0 .. keypad-9"};
    for (const NamedKey& k : namedKeys) names.push_back(k.name);
    for (std::string_view p : padNames) names.push_back(p);
    return names;
}

std::string bindingsHelp() {
    std::string text =
        "Key bindings (window): lines 'bind.ACTION = key, key, ...' in the settings file, each\n"
        "replacing that action's keys ('none' for no keys); several keys may share an action.\n"
        "A key is one of the names below, with any of shift+, ctrl+, alt+ before it, or a pad\n"
        "button. The characters the game reads (space, + and -, a, s, l, m, 4 6 8 2, and the\n"
        "detail keys x y c v X Y C V) and Esc always work as typed, and no binding can\n"
        "give them to another action; the middle mouse button always recentres.\n"
        "Actions and their default keys:\n";
    for (const BindableAction& a : bindableActions) {
        std::string line = "  " + std::string(a.name);
        // Pads to a column of 21, or by one space when the name is too long for it, so the
        // defaults never touch the name.
        line.resize(std::max<size_t>(line.size() + 1, 21), ' ');
        text += line + std::string(a.defaults) + "\n";
    }
    std::string names = "Key names:";
    size_t width = names.size();
    bool first = true;
    for (std::string_view n : keyNames()) {
        if (!first) {
            names += ',';
            ++width;
        }
        first = false;
        // The 2 allows for the space before the name and the comma or full stop after it, which
        // keeps lines within 80 characters: at width 70 a name of 8 still fits and one of 9 wraps.
        if (width + n.size() + 2 > 80) {
            names += "\n ";
            width = 1;
        }
        names += ' ';
        names += n;
        width += n.size() + 1;
    }
    return text + names + ".\n";
}
