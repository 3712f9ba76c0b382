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

struct NamedKey {
    std::string_view name;
    int character;  // -1: a key without a character
    int scanCode;
};

constexpr NamedKey namedKeys[] = {
    {"space", ' ', 0},     {"esc", 27, 0},      {"enter", 13, 0},    {"backspace", 8, 0}, {"tab", 9, 0},
    {"up", -1, 72},        {"down", -1, 80},    {"left", -1, 75},    {"right", -1, 77},   {"home", -1, 71},
    {"end", -1, 79},       {"pgup", -1, 73},    {"pgdn", -1, 81},    {"ins", -1, 82},     {"del", -1, 83},
    {"f1", -1, 59},        {"f2", -1, 60},      {"f3", -1, 61},      {"f4", -1, 62},      {"f5", -1, 63},
    {"f6", -1, 64},        {"f7", -1, 65},      {"f8", -1, 66},      {"f9", -1, 67},      {"f10", -1, 68},
    {"f11", -1, 133},      {"f12", -1, 134},
};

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
        if (b == "none") event.buttons = 0;
        else if (b == "left") event.buttons = 1;
        else if (b == "right") event.buttons = 2;
        else if (b == "both") event.buttons = 3;
        else return "buttons must be none, left, right or both, got " + quoted(b);
        return "";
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

std::optional<std::string> keyForName(std::string_view name) {
    if (name.size() == 1 && isPrintable(name[0])) return std::string(name);
    for (const NamedKey& k : namedKeys)
        if (k.name == name) return k.character >= 0 ? std::string(1, static_cast<char>(k.character)) : scanCodeKey(k.scanCode);
    return std::nullopt;
}

ParsedScript parseScript(std::string_view text, std::string_view fileName) {
    ParsedScript result;
    bool anyLine = false;  // a seed line must come before every other line
    int64_t lastFrame = 0;
    int lineNumber = 0;
    for (const std::string_view line : splitLines(text)) {
        ++lineNumber;

        auto fail = [&](const std::string& message) {
            result.error = escaped(fileName) + ":" + std::to_string(lineNumber) + ": " + message;
            result.script = Script{};
            return result;
        };

        const std::string_view content = trimBlanks(line);
        if (content.empty() || content.front() == '#') continue;
        const std::vector<Token> tokens = tokenize(line);
        if (tokens[0].text == "seed") {
            if (anyLine) return fail("'seed' must be the first line of the script");
            if (tokens.size() < 2 || (tokens.size() > 2 && !isNote(tokens, 2))) return fail(tokens.size() < 2 ? "expected 'seed S'" : "unexpected " + quoted(tokens[2].text) + " after the seed");
            bool tooLarge = false;
            const auto seed = parseReal(tokens[1].text, &tooLarge);
            if (!seed)
                return fail("seed must be a finite number, got " + quoted(tokens[1].text) +
                            (tooLarge ? " (beyond the largest double)" : ""));
            result.script.seed = *seed;
            anyLine = true;
            continue;
        }
        anyLine = true;
        if (tokens[0].text != "at") return fail("expected 'at N EVENT', got " + quoted(tokens[0].text));
        ScriptEvent event;
        event.line = lineNumber;
        if (std::string error = parseEvent(line, tokens, event); !error.empty()) return fail(error);
        if (event.frame < lastFrame)
            return fail("frame " + std::to_string(event.frame) + " comes after frame " + std::to_string(lastFrame) +
                        "; frame numbers must not decrease");
        lastFrame = event.frame;
        result.script.events.push_back(std::move(event));
    }
    return result;
}
