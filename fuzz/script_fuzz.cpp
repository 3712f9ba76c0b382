// libFuzzer target for the script parser: any bytes either parse into a script that keeps
// the parser's promises, or give one line of error naming the file and line. The same
// bytes fed a line at a time, as a streamed script is read, give the same; a UTF-8
// byte-order mark in front changes nothing, and UTF-16 is refused by its name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/options.h"
#include "formats/script.h"
#include "promise.h"

// Parses the bytes under a made-up file name and follows one of two paths. A refusal must leave no
// events and no seed, and its message is taken apart piece by piece; an accepted script is walked
// once in order, with the last frame and line carried along to compare neighbours.
const char* const fuzzedParser = "parseScript";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view file = "fuzz.txt";
    const ParsedScript parsed = parseScript(text, file);

    // Streamed: lines split at "\n" alone, each fed as it comes.
    {
        ScriptParser parser(file);
        std::string error;
        std::vector<ScriptEvent> events;
        for (size_t at = 0; at < text.size() && error.empty();) {
            size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            std::optional<ScriptEvent> event;
            error = parser.feed(text.substr(at, end - at), event);
            if (event) events.push_back(std::move(*event));
            at = end + 1;
        }
        check(error == parsed.error, "a line at a time gave another error", error);
        if (error.empty()) {
            check(events.size() == parsed.script.events.size(), "a line at a time gave other events", text);
            for (size_t i = 0; i < events.size(); ++i) {
                const ScriptEvent& whole = parsed.script.events[i];
                check(events[i].frame == whole.frame && events[i].line == whole.line && events[i].keys == whole.keys,
                      "a line at a time gave another event", text);
            }
            check(parser.seed() == parsed.script.seed, "a line at a time gave another seed", text);
        }
    }
    // The mark Notepad writes is no part of the script.
    if (!text.starts_with("\xEF\xBB\xBF")) {
        const ParsedScript marked = parseScript("\xEF\xBB\xBF" + std::string(text), file);
        check(marked.error == parsed.error, "a byte-order mark changed the error", marked.error);
        check(marked.script.events.size() == parsed.script.events.size(), "a byte-order mark changed the events");
    }
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        check(parsed.error.find("UTF-16") != std::string::npos, "UTF-16 refused without saying so", parsed.error);

    if (!parsed.error.empty()) {
        const std::string& e = parsed.error;
        check(printable(e), "error message holds control characters", e);
        check(e.rfind("fuzz.txt:", 0) == 0, "error message does not name the file", e);
        const size_t colon = e.find(": ", file.size() + 1);
        check(colon != std::string::npos && colon > file.size() + 1, "error message has no line number", e);
        for (size_t i = file.size() + 1; i < colon; ++i) check(e[i] >= '0' && e[i] <= '9', "bad line number", e);
        check(colon + 2 < e.size(), "error message says nothing", e);
        check(parsed.script.events.empty() && !parsed.script.seed, "a failed parse kept a script", e);
        return 0;
    }

    int64_t lastFrame = 0;
    int lastLine = 0;
    for (const ScriptEvent& ev : parsed.script.events) {
        check(ev.frame >= 0 && ev.frame <= maxFrameCount, "frame out of range");
        check(ev.frame >= lastFrame, "frames decrease");
        check(ev.line > lastLine, "events out of file order");
        lastFrame = ev.frame;
        lastLine = ev.line;
        switch (ev.kind) {
        case ScriptEvent::Kind::mouse:
            check(ev.x >= -32768 && ev.x <= 32767 && ev.y >= -32768 && ev.y <= 32767, "mouse out of range");
            break;
        case ScriptEvent::Kind::buttons: check(ev.buttons >= 0 && ev.buttons <= 3, "buttons out of range"); break;
        case ScriptEvent::Kind::keys:
            check(!ev.keys.empty(), "a key event without keys");
            for (const std::string& k : ev.keys) check(k.size() == 1 || k.size() == 2, "a key of odd length", k);
            break;
        }
    }
    return 0;
}
