// libFuzzer target for the command-line parser. The input is split into arguments at
// every NUL or newline; whatever they are, the parser either accepts them with every value
// inside its range, or gives one line of error. Both entry points must agree.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "run/options.h"
#include "promise.h"

// The report in promise.h prints this name. A const at namespace scope is otherwise local to its
// file; the extern declaration in that header is what lets the linker see this one.
const char* const fuzzedParser = "parseOptions";

namespace {

// A path option missing from this list could differ between the two entry points unnoticed.
bool samePaths(const Options& a, const Options& b) {
    return a.scriptPath == b.scriptPath && a.dumpStatePath == b.dumpStatePath && a.dumpWorldPath == b.dumpWorldPath &&
           a.screenshotPath == b.screenshotPath && a.recordPath == b.recordPath && a.replayPath == b.replayPath &&
           a.viewScreenshotPath == b.viewScreenshotPath;
}

}  // namespace

// A broken promise aborts inside check, so returning 0 means only that this input kept them all.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    size_t start = 0;
    // Runs one past the last byte so that a final word with no separator after it is closed too.
    for (size_t i = 0; i <= input.size(); ++i)
        if (i == input.size() || input[i] == '\0' || input[i] == '\n') {
            // Empty words between separators are kept, but a separator at the very end adds none:
            // "a\n\nb" gives "a", "", "b", while "a\n" gives just "a".
            if (i < input.size() || start < input.size()) words.emplace_back(input.substr(start, i - start));
            start = i + 1;
        }

    // These views, and the pointers in argv below, point into words, which must not change from
    // here on.
    const std::vector<std::string_view> args(words.begin(), words.end());
    const ParsedOptions parsed = parseOptions(args);

    // The argv form gets a program name in front. No word holds a NUL, so c_str() passes each one
    // whole.
    std::vector<const char*> argv = {"caveflyer"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    const ParsedOptions viaArgv = parseOptions(static_cast<int>(argv.size()), argv.data());
    // Compared before the early return below, so that refusals must agree as well.
    check(viaArgv.error == parsed.error, "the argv form disagrees", viaArgv.error);

    if (!parsed.error.empty()) {
        check(printable(parsed.error), "error message holds control characters", parsed.error);
        return 0;
    }
    const Options& o = parsed.options;
    if (o.help) return 0;
    check(o.scale == 0 || (o.scale >= 1 && o.scale <= 16), "scale out of range");  // 0: fit the desktop
    check(o.fps >= 0 && o.fps <= 1000, "fps out of range");
    check(o.viewScale >= 1 && o.viewScale <= 4, "view scale out of range");
    // Every sensitivity taken moves the pointer.
    check(o.mouseSensitivityX >= leastMouseSensitivity && o.mouseSensitivityX <= mostMouseSensitivity &&
              o.mouseSensitivityY >= leastMouseSensitivity && o.mouseSensitivityY <= mostMouseSensitivity,
          "mouse sensitivity out of range");
    // A NaN fails both comparisons, so it is caught here too.
    check(o.gamepadDeadZone >= 0 && o.gamepadDeadZone <= 0.9, "dead zone out of range");
    check(!o.frames || (*o.frames >= 0 && *o.frames <= maxFrameCount), "frames out of range");
    check(!o.seed || std::isfinite(*o.seed), "seed not finite");
    // The arguments were split at NUL, so one found in a path did not come from them.
    for (const std::string* p : {&o.scriptPath, &o.dumpStatePath, &o.dumpWorldPath, &o.screenshotPath, &o.recordPath,
                                 &o.replayPath, &o.viewScreenshotPath})
        check(p->find('\0') == std::string::npos, "a path holds NUL", *p);
    if (o.headless) {
        check(o.scale == 0 && o.fps == 30 && !o.fullscreen && o.mouseSensitivityX == 1.0 && !o.noSettings &&
                  o.recordPath.empty() && o.replayPath.empty(),
              "a window option slipped into a headless run");
        // The only settings a headless command line gives are those of both frontends.
        for (const std::string& name : o.given) {
            // The names in given carry no leading dashes, but the lookup wants them. An unknown
            // name gives null and fails the check.
            const OptionDeclaration* d = findOptionDeclaration("--" + name);
            check(d && d->group != OptionGroup::window, "a window setting slipped into a headless run", name);
        }
    }
    check(o.replayPath.empty() || o.scriptPath.empty(), "replay and script together");
    const Options& v = viaArgv.options;
    // Exact comparison works for the seed because a NaN, unequal even to itself, was already
    // stopped by the finite check.
    check(v.headless == o.headless && v.frames == o.frames && v.seed == o.seed && v.scale == o.scale &&
              v.fps == o.fps && v.viewScale == o.viewScale && samePaths(v, o),
          "the argv form read other values");
    return 0;
}
