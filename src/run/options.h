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
    // The co-pilot, over and beside the picture: arrows toward the targets, a heading-up
    // radar, the floor and ceiling warning, the hint line.
    bool copilotArrows = true, copilotRadar = true, copilotWarning = true, copilotHints = true;
    bool firstRunCard = true;        // the card on how to play, until it has been seen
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

// The files the options name, each with its option, as the option table gives them;
// empty names left out. Outputs come first, then the inputs.
struct RunFile {
    std::string_view option;
    const std::string* path;
};
std::vector<RunFile> runFiles(const Options& options);
// The message for two of them that are one file.
std::string sameFileMessage(const RunFile& a, const RunFile& b);
// The least mouse sensitivity that moves the pointer at all: the window counts motion in
// 2^-20 driver units and rounds the sensitivity to them, so anything below half of one
// would round to nothing and every move with it. And the most it takes.
constexpr double leastMouseSensitivity = 0x1p-21;
constexpr double mostMouseSensitivity = 1000.0;

// Where an option stands in the page's address (?KEY=VALUE).
enum class PageKey {
    none,     // no page key: "unknown page option"
    value,    // ?KEY=VALUE, given to the program as --KEY=VALUE
    flag,     // ?KEY, ?KEY=1 or ?KEY=true; =0 and =false leave it off
    file,     // the name of a file served beside the page
    refused,  // writes files or shapes a window: "for the command line"
};

// Which runs an option is for: the choice of frontend, both frontends, or the window only
// (refused with --headless). --help lists them in these groups.
enum class OptionGroup { frontend, both, window };

// One command-line option, declared once: this row drives the parser, --help, the
// settings file, the page's address keys, and the tests that hold the man page and the
// docs to it.
struct OptionDeclaration {
    std::string_view name;     // "--seed"
    std::string_view value;    // its value's form in --help ("S", "FILE", "on|off"); "" for none
    OptionGroup group;
    std::string_view setting;  // its name in the settings file; "" when it is none
    PageKey page;
    double low, high;          // the range a number must be in; unused for others
    std::string_view help;     // --help's description, one '\n' between its lines, with its default
    // Sets the option from its value (ignored for one that takes none); an error message or "".
    std::string (*apply)(Options& options, std::string_view value, const OptionDeclaration& self);
    // The setting's value in the file's words ("on", "1,0.3125"); null for no setting.
    std::string (*text)(const Options& options);
    // How the settings file sets it, where that differs from the command line (fullscreen
    // = on|off, where the command line has --fullscreen and --windowed); else null.
    std::string (*applyFromFile)(Options& options, std::string_view value, const OptionDeclaration& self);
    // For an option that names a file: its field, and whether the run writes it (else reads it).
    std::string Options::*file = nullptr;
    bool output = false;
};
// Every option in --help's order; --help itself is listed but parsed on its own.
extern const std::vector<OptionDeclaration> optionDeclarations;
// The option of that name ("--seed"), or null.
const OptionDeclaration* findOptionDeclaration(std::string_view name);

// Sets one setting from the settings file (`name` without the dashes, one of
// settingNames()) with the command line's rules; on|off for the switches; or a key
// binding, bind.ACTION (see bindings.h). Returns an error message or "".
std::string applySetting(Options& options, std::string_view name, std::string_view value);
// The settings file's names, in the order a written file lists them.
const std::vector<std::string_view>& settingNames();
// A setting's value in the file's words ("on", "1,0.3125", ...).
std::string settingText(const Options& options, std::string_view name);

// The --help text, every option with its default.
std::string usageText(std::string_view program);
