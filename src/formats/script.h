// Scripted input for a run: what the mouse, the buttons and the keyboard do, frame by frame.
#pragma once
#include <cstdint>
#include <memory>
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
// The text of a `line` event runs to the end of the line, '#' and all. A UTF-8
// byte-order mark before the first line is skipped; UTF-16 text is refused, saying so.
// Pure: `fileName` only goes into messages.
ParsedScript parseScript(std::string_view text, std::string_view fileName);

// The same rules a line at a time, for a script read as it goes: memory for one line,
// whatever the length of the file. Pure, as parseScript (which is built on it).
class ScriptParser {
public:
    explicit ScriptParser(std::string_view fileName) : fileName_(fileName) {}
    // The next line, its "\n" taken off (a "\r" before it may stay). "" for a good line,
    // with `event` set when the line is one; else "FILE:LINE: message", and every later
    // line gives the same message.
    std::string feed(std::string_view line, std::optional<ScriptEvent>& event);
    // The seed line's seed, once it has been fed.
    const std::optional<double>& seed() const { return seed_; }

private:
    std::string fail(const std::string& message);

    std::string fileName_;
    std::string error_;
    std::optional<double> seed_;
    bool anyLine_ = false;  // a seed line must come before every other line
    int64_t lastFrame_ = 0;
    int lineNumber_ = 0;
};

// A script's events in file order, as a run takes them: held in memory, or read from the
// file as the run reaches them (run_io), so that a long script costs only the events not
// yet delivered.
class ScriptEvents {
public:
    virtual ~ScriptEvents() = default;
    // The next event into `event`; false when there are no more.
    virtual bool next(ScriptEvent& event) = 0;
};

// What a run plays: the seed, where the events end, and the events.
struct ScriptFeed {
    std::optional<double> seed;
    int64_t lastFrame = -1;  // the last event's frame; -1 when there is none
    std::unique_ptr<ScriptEvents> events;
};
// A feed of the events in `script`.
ScriptFeed feedOf(Script script);

// The key string for a script key name ("a", "space", "f1", ...); nullopt if unknown.
std::optional<std::string> keyForName(std::string_view name);
// The other way: the script name of a game key ("a", "space", "esc", "f1", ...); nullopt
// for a key the script vocabulary has no name for.
std::optional<std::string> scriptKeyName(std::string_view key);
// A `buttons` event's word for the pointer buttons held (bit 0 left, bit 1 right): "none",
// "left", "right" or "both".
std::string_view scriptButtonsName(int buttons);

// The names of the keys that are no printable character, in the order --help lists them.
std::vector<std::string_view> scriptKeyNames();
