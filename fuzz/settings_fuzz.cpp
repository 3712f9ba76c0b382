// libFuzzer target for the settings file reader and its writer. Whatever the file holds,
// every warning is one printable line naming FILE:LINE, the settings taken keep every
// value inside its range (a mouse sensitivity one that moves the pointer), a UTF-8
// byte-order mark in front changes nothing, and the file brought up to date reads back
// with the new values and keeps its mark.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run/settings.h"
#include "promise.h"

const char* const fuzzedParser = "parseSettings";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedSettings parsed = parseSettings(text, "s");
    for (const std::string& w : parsed.warnings) {
        check(printable(w), "warning holds control characters", w);
        check(w.rfind("s:", 0) == 0 && w.size() > 2 && w[2] >= '1' && w[2] <= '9', "warning names no FILE:LINE", w);
    }
    Options o;
    applySettings(o, parsed);
    check(o.scale >= 0 && o.scale <= 16 && o.fps >= 0 && o.fps <= 1000, "a number out of range");
    check(o.mouseSensitivityX >= leastMouseSensitivity && o.mouseSensitivityX <= mostMouseSensitivity &&
              o.mouseSensitivityY >= leastMouseSensitivity && o.mouseSensitivityY <= mostMouseSensitivity,
          "sensitivity out of range");
    check(o.gamepadDeadZone >= 0 && o.gamepadDeadZone <= 0.9, "dead zone out of range");
    check(o.viewScale >= 1 && o.viewScale <= 4, "view scale out of range");

    constexpr std::string_view mark = "\xEF\xBB\xBF";
    if (!text.starts_with(mark)) {
        const ParsedSettings marked = parseSettings(std::string(mark) + std::string(text), "s");
        check(marked.warnings == parsed.warnings && marked.settings.size() == parsed.settings.size(),
              "a byte-order mark changed what the file says");
        for (size_t i = 0; i < parsed.settings.size(); ++i)
            check(marked.settings[i].name == parsed.settings[i].name && marked.settings[i].value == parsed.settings[i].value,
                  "a byte-order mark changed a setting", parsed.settings[i].name);
    }

    // The player's changes written into this file read back as made.
    Options changed = o;
    changed.fullscreen = !o.fullscreen;
    changed.stickMarker = !o.stickMarker;
    const std::string updated = updatedSettingsText(
        text, {{"fullscreen", settingText(changed, "fullscreen"), 0}, {"stick-marker", settingText(changed, "stick-marker"), 0}});
    Options back;
    applySettings(back, parseSettings(updated, "s"));
    check(back.fullscreen == changed.fullscreen && back.stickMarker == changed.stickMarker, "a change did not read back",
          updated);
    check(back.fps == o.fps && back.scale == o.scale && back.gamepad == o.gamepad, "an untouched setting changed", updated);
    check(!text.starts_with(mark) || updated.starts_with(mark), "the byte-order mark was lost", updated);
    return 0;
}
