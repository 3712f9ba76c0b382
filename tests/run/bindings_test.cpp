// The key bindings' parser: the names it takes and refuses, a binding replacing its
// action's keys and taking them from the others, and the settings file's FILE:LINE
// warning for a bad binding, which keeps the default.
#include "run/bindings.h"

#include <gtest/gtest.h>

#include "run/options.h"
#include "run/settings.h"

namespace {

TEST(KeyBindings, KeyListsAreReadOrRefusedWhole) {
    const struct {
        const char* text;
        std::vector<KeyChord> keys;
        const char* error;  // "" when good
    } cases[] = {
        {"space, keypad-0", {{' '}, {keycode::keypad0}}, ""},
        {"  F  ,Ctrl+F10", {{'f'}, {keycode::f10, -1, false, true, false}}, ""},
        {"alt+shift+enter", {{keycode::enter, -1, true, false, true}}, ""},
        {"pad-a, pad-right-trigger", {{0, 0}, {0, 16}}, ""},
        {"f1, f11, f12, keypad-9, keypad-plus", {{keycode::f1}, {keycode::f11}, {keycode::f12}, {keycode::keypad9},
                                                {keycode::keypadPlus}}, ""},
        {"a, a, A", {{'a'}}, ""},  // the same key once
        {"none", {}, ""},
        {"", {}, "expected keys separated by commas, or none"},
        {"space,", {}, "expected a key between the commas"},
        {"space,,m", {}, "expected a key between the commas"},
        {"spacebar", {}, "unknown key 'spacebar'"},
        {"f13", {}, "unknown key 'f13'"},
        {"f0", {}, "unknown key 'f0'"},
        {"f01", {}, "unknown key 'f01'"},
        {"ctrl+", {}, "unknown key 'ctrl+'"},
        {"keypad-10", {}, "unknown key 'keypad-10'"},
        {"shift+pad-a", {}, "a pad button takes no shift, ctrl or alt: 'shift+pad-a'"},
        {"+", {}, "unknown key '+'"},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::vector<KeyChord> keys = parseKeyList(c.text, error);
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(keys, c.keys) << c.text;
    }
}

// Every default reads back from its own name, and the defaults give every key to one
// action only.
TEST(KeyBindings, TheDefaultsAreWellFormedAndTheirNamesReadBack) {
    const KeyBindings defaults;
    for (const BindableAction& a : bindableActions) {
        EXPECT_EQ(&bindable(a.action), &a) << a.name << ": the table's rows are in the actions' order";
        std::string written;
        for (const KeyChord& k : defaults.of(a.action)) written += (written.empty() ? "" : ", ") + chordName(k);
        EXPECT_EQ(written, a.defaults) << a.name;
        for (const KeyChord& k : defaults.of(a.action)) {
            const BindAction found = k.padButton >= 0 ? defaults.forPadButton(k.padButton)
                                                      : defaults.forKey(k.code, k.shift, k.ctrl, k.alt);
            EXPECT_EQ(found, a.action) << chordName(k);
        }
    }
}

TEST(KeyBindings, ABindingReplacesItsKeysAndTakesThemFromOthers) {
    KeyBindings b;
    EXPECT_EQ(applyBinding(b, "radar", "r, pad-b, keypad-5"), "");
    EXPECT_EQ(b.forKey('r', false, false, false), BindAction::radar);
    EXPECT_EQ(b.forKey('m', false, false, false), BindAction::count) << "the old key is free";
    EXPECT_TRUE(b.of(BindAction::terrainFollowing) == std::vector<KeyChord>({{'a'}})) << "only a is left";
    EXPECT_EQ(b.forKey(keycode::keypad1 + 4, false, false, false), BindAction::radar);

    // A bad one changes nothing.
    const KeyBindings before = b;
    EXPECT_EQ(applyBinding(b, "fire", "space, warp"), "bind.fire: unknown key 'warp'");
    EXPECT_EQ(applyBinding(b, "firee", "space"), "bind.firee: no such action");
    for (int i = 0; i < bindActionCount; ++i) EXPECT_EQ(b.keys[i], before.keys[i]);
}

// The game's own keys and Esc always work as typed: no binding gives one to another
// action, while an action may keep its own.
TEST(KeyBindings, TheGamesOwnKeysAndEscCannotBeBoundAway) {
    const struct {
        const char* action;
        const char* keys;
        const char* error;  // "" when good
    } cases[] = {
        {"fire", "escape", "bind.fire: escape is the game's own key and always works as typed"},
        {"fire", "shift+escape", "bind.fire: shift+escape is the game's own key and always works as typed"},
        {"quit", "space", "bind.quit: space is the game's own key and always works as typed"},
        {"screenshot", "f12, m", "bind.screenshot: m is the game's own key and always works as typed"},
        {"recentre", "x", "bind.recentre: x is the game's own key and always works as typed"},
        {"release", "shift+c", "bind.release: shift+c is the game's own key and always works as typed"},
        {"radar", "keypad-4", "bind.radar: keypad-4 is the game's own key and always works as typed"},
        {"climb", "plus", "bind.climb: plus is the game's own key and always works as typed"},
        {"quit", "escape, q", ""},
        {"fire", "space, f", ""},
        {"descend", "plus, keypad-plus, d", ""},
        {"turn-left", "4, keypad-4", ""},
        {"radar", "ctrl+m, shift+m, r", ""},  // Ctrl+m and M are no keys the game reads
        {"screenshot", "pad-a", ""},           // pad buttons are free to move
    };
    for (const auto& c : cases) {
        KeyBindings b;
        EXPECT_EQ(applyBinding(b, c.action, c.keys), c.error) << c.action << " = " << c.keys;
    }
    // In the settings file such a line keeps the default, with a warning.
    const ParsedSettings parsed = parseSettings("bind.fire = escape\nbind.quit = space\n", "cfg");
    ASSERT_EQ(parsed.warnings.size(), 2u);
    EXPECT_EQ(parsed.warnings[0], "cfg:1: bind.fire: escape is the game's own key and always works as typed; using the default");
    Options o;
    applySettings(o, parsed);
    EXPECT_EQ(o.bindings.forKey(keycode::escape, false, false, false), BindAction::quit);
    EXPECT_EQ(o.bindings.forKey(' ', false, false, false), BindAction::fire);
}

// Modifiers must match for keys that type a character; a key that types none answers with
// any modifiers no binding claims (Shift+F12 still screenshots; Shift+Tab is the aim
// marker's).
TEST(KeyBindings, ModifiersMatchExactlyExceptForKeysThatTypeNothing) {
    const KeyBindings b;
    EXPECT_EQ(b.forKey('a', true, false, false), BindAction::count);
    EXPECT_EQ(b.forKey(keycode::f12, true, false, false), BindAction::screenshot);
    EXPECT_EQ(b.forKey(keycode::tab, true, false, false), BindAction::aimMarker);
    EXPECT_EQ(b.forKey(keycode::tab, false, true, false), BindAction::stickMarker);
    EXPECT_EQ(b.forKey(keycode::enter, false, false, false), BindAction::count);
    EXPECT_EQ(b.forKey(keycode::enter, false, false, true), BindAction::fullscreen);
    EXPECT_EQ(b.forKey(keycode::f10, false, false, false), BindAction::count) << "F10 alone is the game's";
}

TEST(KeyBindings, TheSettingsFileWarnsByLineAndKeepsTheDefault) {
    const ParsedSettings parsed = parseSettings(
        "bind.fire = space, keypad-0\nbind.screenshot = f13\nbind.warp = f1\nbind.radar=pad-guide\n", "cfg");
    ASSERT_EQ(parsed.warnings.size(), 2u);
    EXPECT_EQ(parsed.warnings[0], "cfg:2: bind.screenshot: unknown key 'f13'; using the default");
    EXPECT_EQ(parsed.warnings[1], "cfg:3: bind.warp: no such action; using the default");
    Options o;
    applySettings(o, parsed);
    EXPECT_EQ(o.bindings.forKey(keycode::keypad0, false, false, false), BindAction::fire);
    EXPECT_EQ(o.bindings.forKey(keycode::f12, false, false, false), BindAction::screenshot);
    EXPECT_EQ(o.bindings.forPadButton(5), BindAction::radar);
}

// --help lists every action with its default keys.
TEST(KeyBindings, TheHelpListsTheDefaults) {
    const std::string help = usageText("caveflyer");
    for (const BindableAction& a : bindableActions) {
        std::string line = "  " + std::string(a.name);
        line.resize(std::max<size_t>(line.size() + 1, 21), ' ');
        EXPECT_NE(help.find(line + std::string(a.defaults) + "\n"), std::string::npos) << a.name;
    }
    for (std::string_view n : keyNames()) EXPECT_NE(help.find(n), std::string::npos) << n;

    // The key names read as a list: each once, a comma between each two, whatever line
    // each falls on.
    const size_t start = help.find("Key names: ") + 11, end = help.find(".\n", start);
    std::string list = help.substr(start, end - start);
    for (size_t at; (at = list.find("\n  ")) != std::string::npos;) list.replace(at, 3, " ");
    std::string expected;
    for (std::string_view n : keyNames()) expected += (expected.empty() ? "" : ", ") + std::string(n);
    EXPECT_EQ(list, expected);
}

}  // namespace
