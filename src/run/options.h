// The command line of the caveflyer program, shared by the headless runner and the window.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formats/script.h"
#include "run/bindings.h"

struct Options {
    bool help = false;
    bool headless = false;

    // Both frontends.
    std::optional<double> seed;      // replaces the clock reading the game seeds with
    std::string scriptPath;          // scripted input; empty: none
    std::optional<int64_t> frames;   // stop after this many main-loop frames
    bool noMouse = false;            // no pointer device answers
    std::string dumpStatePath;       // written when the run ends; empty: not written
    std::string dumpWorldPath;
    std::string screenshotPath;
    int viewScale = 1;               // the view shown at 320K x 200K, K = 1..4
    std::string viewScreenshotPath;  // the picture the player sees at that scale

    // The window only.
    int scale = 0;                   // window is scale x (320 x 240); 0: the largest that fits
    bool fullscreen = false;
    int fps = 30;                    // frame cap; 0: as fast as the machine goes
    // Driver units per pixel of mouse motion. The driver's range is 630 units wide and 199
    // high: these give full turn and full speed for about the same hand movement, some
    // 320 pixels from the centre.
    double mouseSensitivityX = 1.0, mouseSensitivityY = 0.3125;
    bool stickMarker = true;         // the frontend shows where the stick sits
    bool aimMarker = true;           // the frontend marks the pixel the gun tests
    bool gamepad = true;             // a game controller flies too
    double gamepadDeadZone = 0.12;   // part of the stick's travel that counts as centre
    bool gamepadQuadratic = false;   // the stick's response: deflection squared, not linear
    KeyBindings bindings;            // from the settings file's bind.ACTION lines
    bool noSettings = false;         // neither read nor write the settings file
    std::string recordPath;          // write the session's input here
    std::string replayPath;          // play a recorded session back

    // The settings (names as in the settings file) that the command line gave: they win
    // over the file's.
    std::set<std::string, std::less<>> given;
};

// `error` is empty when the command line was good.
struct ParsedOptions {
    Options options;
    std::string error;
};

// Pure: no output, no exit, no file access. `args` excludes the program name.
// "--name value" and "--name=value" are both accepted; an option given twice is an error.
ParsedOptions parseOptions(const std::vector<std::string_view>& args);
// argv[0] is the program name and is skipped.
ParsedOptions parseOptions(int argc, const char* const* argv);

// The files the options name, each with its option; empty names left out. Outputs come
// first, then the inputs.
struct RunFile {
    std::string_view option;
    const std::string* path;
};
std::vector<RunFile> runFiles(const Options& options);
// The message for two of them that are one file.
std::string sameFileMessage(const RunFile& a, const RunFile& b);
// Sets one setting from the settings file (`name` without the dashes: scale, fullscreen,
// fps, mouse-sensitivity, stick-marker, aim-marker, gamepad, gamepad-dead-zone,
// gamepad-curve) with the command line's rules; on|off for the switches; or a key binding,
// bind.ACTION (see bindings.h). Returns an error message or "".
std::string applySetting(Options& options, std::string_view name, std::string_view value);
// The settings file's names, in the order a written file lists them.
extern const std::string_view settingNames[9];
// A setting's value in the file's words ("on", "1,0.3125", ...).
std::string settingText(const Options& options, std::string_view name);

// The --help text, every option with its default.
std::string usageText(std::string_view program);
