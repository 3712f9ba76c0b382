// Scripted input for a run: what the mouse, the buttons and the keyboard do, frame by frame.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The last frame a script or --frames can name: 2^31 - 1.
constexpr int64_t maxFrameCount = 2147483647;

struct ScriptEvent {
    enum class Kind { mouse, buttons, keys };
    int64_t frame = 0;
    Kind kind = Kind::keys;
    int x = 0, y = 0;          // mouse
    int buttons = 0;           // bit 0 left, bit 1 right
    // keys: one key for `key`, the characters then "\r" for `line`.
    std::vector<std::string> keys;
    int line = 0;              // where it stands in the file, from 1
};

struct Script {
    std::optional<double> seed;
    std::vector<ScriptEvent> events;  // in file order, frames never decreasing
};

// `error` is empty on success, else "FILE:LINE: message".
struct ParsedScript {
    Script script;
    std::string error;
};

// Lines are "seed S" and "at N EVENT ..."; blank lines and lines starting with '#' are
// skipped, and a word starting with '#' after an event's last argument starts a note to
// the end of the line ("at 0 mouse 320 60   # fly forward"; "at 5 key #" types '#').
// The text of a `line` event runs to the end of the line, '#' and all.
// Pure: `fileName` only goes into messages.
ParsedScript parseScript(std::string_view text, std::string_view fileName);

// The key string for a script key name ("a", "space", "f1", ...); nullopt if unknown.
std::optional<std::string> keyForName(std::string_view name);
