// libFuzzer target for the script parser: any bytes either parse into a script that keeps
// the parser's promises, or give one line of error naming the file and line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "run/options.h"
#include "formats/script.h"
#include "promise.h"

const char* const fuzzedParser = "parseScript";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view file = "fuzz.txt";
    const ParsedScript parsed = parseScript(text, file);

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
