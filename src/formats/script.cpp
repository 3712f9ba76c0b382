/*
 * Turns script text into timed mouse, button and key events, and translates key names to key
 * strings and back. parseScript cuts the text at newlines and hands each piece to
 * ScriptParser::feed, which carries the line number, the last frame and the first error from call
 * to call. feed splits a line into tokens, handles the seed itself and leaves events to
 * parseEvent. feedOf then moves the finished events into a ScriptFeed for the run.
 */
#include "formats/script.h"

#include "formats/number_text.h"
#include "platform/keyboard.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isPrintable(char c) { return c >= 33 && c <= 126; }

struct Token {
    std::string_view text;
    size_t end;  // offset just past the token in its line
};

// Tokens are never empty, which isNote relies on when it takes front(). "at 5 key a" gives four,
// with ends 2, 4, 8 and 10.
std::vector<Token> tokenize(std::string_view line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i == line.size()) break;
        const size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        tokens.push_back({line.substr(start, i - start), i});
    }
    return tokens;
}

// A word starting with '#' after what a line needs starts a note to the end of the line.
bool isNote(const std::vector<Token>& tokens, size_t at) { return at < tokens.size() && tokens[at].text.front() == '#'; }

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Keys by name, for scripts and recordings both; the printable characters are named by
// themselves.
struct NamedKey {
    std::string_view name;
    int character;  // -1: a key without a character
    int scanCode;
};

// Both lookups walk this one table. Where character is -1 the key string comes from scanCode
// through scanCodeKey; otherwise scanCode is not used.
constexpr NamedKey namedKeys[] = {
    {"space", ' ', 0},     {"esc", 27, 0},      {"enter", 13, 0},    {"backspace", 8, 0}, {"tab", 9, 0},
    {"up", -1, 72},        {"down", -1, 80},    {"left", -1, 75},    {"right", -1, 77},   {"home", -1, 71},
    {"end", -1, 79},       {"pgup", -1, 73},    {"pgdn", -1, 81},    {"ins", -1, 82},     {"del", -1, 83},
    {"f1", -1, 59},        {"f2", -1, 60},      {"f3", -1, 61},      {"f4", -1, 62},      {"f5", -1, 63},
    {"f6", -1, 64},        {"f7", -1, 65},      {"f8", -1, 66},      {"f9", -1, 67},      {"f10", -1, 68},
    {"f11", -1, 133},      {"f12", -1, 134},
};

// A buttons event's words, by the bits they hold.
constexpr std::string_view buttonNames[4] = {"none", "left", "right", "both"};

// Reads "at N EVENT ..." (tokens[0] is "at"); returns an error message or "".
std::string parseEvent(std::string_view line, const std::vector<Token>& tokens, ScriptEvent& event) {
    if (tokens.size() < 2) return "expected a frame number after 'at'";
    const auto frame = parseInteger(tokens[1].text, 0, maxFrameCount);
    if (!frame)
        return "frame number must be a whole number from 0 to " + std::to_string(maxFrameCount) + ", got " +
               quoted(tokens[1].text);
    event.frame = *frame;
    if (tokens.size() < 3) return "expected an event after the frame number (mouse, buttons, key or line)";

    const std::string_view what = tokens[2].text;
    // The arguments start at tokens[3], so a note can begin no earlier than tokens[3 + count]. For
    // "at 0 mouse 320 60 # up" that is tokens[5], the '#'; in "at 5 key #" the '#' is tokens[3],
    // the argument itself.
    auto wantArguments = [&](size_t count, std::string_view usage) -> std::string {
        if (tokens.size() < 3 + count) return "expected '" + std::string(usage) + "'";
        if (tokens.size() > 3 + count && !isNote(tokens, 3 + count)) return "unexpected " + quoted(tokens[3 + count].text) + " after the event";
        return "";
    };

    if (what == "mouse") {
        if (std::string e = wantArguments(2, "mouse X Y"); !e.empty()) return e;
        const auto x = parseInteger(tokens[3].text, -32768, 32767);
        const auto y = parseInteger(tokens[4].text, -32768, 32767);
        if (!x) return "mouse X must be a whole number from -32768 to 32767, got " + quoted(tokens[3].text);
        if (!y) return "mouse Y must be a whole number from -32768 to 32767, got " + quoted(tokens[4].text);
        event.kind = ScriptEvent::Kind::mouse;
        event.x = static_cast<int>(*x);
        event.y = static_cast<int>(*y);
        return "";
    }
    if (what == "buttons") {
        if (std::string e = wantArguments(1, "buttons none|left|right|both"); !e.empty()) return e;
        const std::string_view b = tokens[3].text;
        event.kind = ScriptEvent::Kind::buttons;
        // The index is the bit pattern: "right" stands at 2, which sets bit 1 alone.
        for (int bits = 0; bits < 4; ++bits)
            if (b == buttonNames[bits]) {
                event.buttons = bits;
                return "";
            }
        return "buttons must be none, left, right or both, got " + quoted(b);
    }
    if (what == "key") {
        if (std::string e = wantArguments(1, "key NAME"); !e.empty()) return e;
        const auto key = keyForName(tokens[3].text);
        if (!key) return "unknown key name " + quoted(tokens[3].text);
        event.kind = ScriptEvent::Kind::keys;
        event.keys = {*key};
        return "";
    }
    if (what == "line") {
        // Cut from the line rather than joined from tokens, so blanks inside the text survive: "at
        // 5 line a  b" gives a, two spaces, b and the closing "\r", five keys. The offset holds
        // only because feed tokenized this same line.
        const std::string_view text = trimBlanks(line.substr(tokens[2].end));
        if (text.empty()) return "expected text after 'line'";
        event.kind = ScriptEvent::Kind::keys;
        for (const char c : text) {
            if (c != ' ' && !isPrintable(c)) return "line text may hold printable characters only";
            event.keys.emplace_back(1, c);
        }
        event.keys.emplace_back("\r");
        return "";
    }
    return "unknown event " + quoted(what) + " (mouse, buttons, key or line)";
}

}  // namespace

// Printable characters are tried first; no table name is a single character, so the two cannot
// clash. Names match by exact case: "F1" is unknown.
std::optional<std::string> keyForName(std::string_view name) {
    if (name.size() == 1 && isPrintable(name[0])) return std::string(name);
    for (const NamedKey& k : namedKeys)
        if (k.name == name) return k.character >= 0 ? std::string(1, static_cast<char>(k.character)) : scanCodeKey(k.scanCode);
    return std::nullopt;
}

// A space lies outside isPrintable's range, which begins at 33, so it falls through to the table
// and comes back as "space".
std::optional<std::string> scriptKeyName(std::string_view key) {
    if (key.size() == 1 && isPrintable(key[0])) return std::string(key);
    for (const NamedKey& k : namedKeys)
        if (key == (k.character >= 0 ? std::string(1, static_cast<char>(k.character)) : scanCodeKey(k.scanCode)))
            return std::string(k.name);
    return std::nullopt;
}

// The mask keeps the index inside the four names whatever other bits are set: 6 gives "right".
std::string_view scriptButtonsName(int buttons) { return buttonNames[buttons & 3]; }

std::vector<std::string_view> scriptKeyNames() {
    std::vector<std::string_view> names;
    for (const NamedKey& k : namedKeys) names.push_back(k.name);
    return names;
}

std::string ScriptParser::fail(const std::string& message) {
    error_ = escaped(fileName_) + ":" + std::to_string(lineNumber_) + ": " + message;
    return error_;
}

std::string ScriptParser::feed(std::string_view line, std::optional<ScriptEvent>& event) {
    event.reset();
    if (!error_.empty()) return error_;
    ++lineNumber_;
    // isBlank does not count '\r', so it would otherwise become part of the last token.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineNumber_ == 1) {
        // Notepad and PowerShell put a byte-order mark first.
        line = withoutByteOrderMark(line);
        if (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF"))
            return fail("the script is UTF-16 text (as Windows PowerShell's > writes it); save it as UTF-8");
        // UTF-16 without a mark: every other byte of plain text is a NUL.
        if (line.size() >= 2 && (line[0] == '\0' || line[1] == '\0'))
            return fail("the script looks like UTF-16 text (NUL bytes between its letters); save it as UTF-8");
    }

    const std::string_view content = trimBlanks(line);
    if (content.empty() || content.front() == '#') return "";
    // Tokenized from line, not content, so that the token ends are offsets into the string
    // parseEvent gets. The check above ensures that tokens[0] exists.
    const std::vector<Token> tokens = tokenize(line);
    if (tokens[0].text == "seed") {
        // Set by an earlier seed as well as by an event, so a second seed is refused; blank lines
        // and notes leave it false.
        if (anyLine_) return fail("'seed' must be the first line of the script");
        if (tokens.size() < 2 || (tokens.size() > 2 && !isNote(tokens, 2)))
            return fail(tokens.size() < 2 ? "expected 'seed S'" : "unexpected " + quoted(tokens[2].text) + " after the seed");
        bool tooLarge = false;
        const auto seed = parseReal(tokens[1].text, &tooLarge);
        if (!seed)
            return fail("seed must be a finite number, got " + quoted(tokens[1].text) +
                        (tooLarge ? " (beyond the largest double)" : ""));
        seed_ = *seed;
        anyLine_ = true;
        return "";
    }
    anyLine_ = true;
    if (tokens[0].text != "at") return fail("expected 'at N EVENT', got " + quoted(tokens[0].text));
    // Filled in a local because parseEvent may fail half way; the caller's event is set only once
    // the frame order has passed too.
    ScriptEvent parsed;
    parsed.line = lineNumber_;
    if (std::string error = parseEvent(line, tokens, parsed); !error.empty()) return fail(error);
    // Equal frames pass, so several events can share one: 5, 5, 7 is accepted and a 6 after that
    // is not.
    if (parsed.frame < lastFrame_)
        return fail("frame " + std::to_string(parsed.frame) + " comes after frame " + std::to_string(lastFrame_) +
                    "; frame numbers must not decrease");
    lastFrame_ = parsed.frame;
    event = std::move(parsed);
    return "";
}

ParsedScript parseScript(std::string_view text, std::string_view fileName) {
    ParsedScript result;
    ScriptParser parser(fileName);
    // A final newline starts no extra line: "seed 1\n" has size 7, its line ends at 6 and the next
    // start is 7, which stops the loop.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::optional<ScriptEvent> event;
        if (std::string error = parser.feed(text.substr(at, end - at), event); !error.empty()) {
            result.error = std::move(error);
            // Events read before the bad line are dropped, so an error never comes with part of a
            // script.
            result.script = Script{};
            return result;
        }
        if (event) result.script.events.push_back(std::move(*event));
        at = end + 1;
    }
    result.script.seed = parser.seed();
    return result;
}

namespace {

// A single pass: each event is moved out as it is delivered, so it cannot be read again.
class HeldEvents : public ScriptEvents {
public:
    explicit HeldEvents(std::vector<ScriptEvent> events) : events_(std::move(events)) {}
    bool next(ScriptEvent& event) override {
        if (next_ == events_.size()) return false;
        event = std::move(events_[next_++]);
        return true;
    }

private:
    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
};

}  // namespace

ScriptFeed feedOf(Script script) {
    ScriptFeed feed;
    feed.seed = script.seed;
    // Frames never decrease, so the last event has the highest. It must be read before the next
    // line moves the vector away.
    if (!script.events.empty()) feed.lastFrame = script.events.back().frame;
    feed.events = std::make_unique<HeldEvents>(std::move(script.events));
    return feed;
}
