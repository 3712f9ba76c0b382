#include "run/options.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <type_traits>

#include "formats/number_text.h"

namespace {

enum class Takes { nothing, value };
enum class Scope { both, window };

struct OptionInfo {
    std::string_view name;
    Takes takes;
    Scope scope;
};

constexpr OptionInfo optionTable[] = {
    {"--headless", Takes::nothing, Scope::both},
    {"--seed", Takes::value, Scope::both},
    {"--script", Takes::value, Scope::both},
    {"--frames", Takes::value, Scope::both},
    {"--no-mouse", Takes::nothing, Scope::both},
    {"--dump-state", Takes::value, Scope::both},
    {"--dump-world", Takes::value, Scope::both},
    {"--screenshot", Takes::value, Scope::both},
    {"--view-scale", Takes::value, Scope::both},
    {"--view-screenshot", Takes::value, Scope::both},
    {"--scale", Takes::value, Scope::window},
    {"--fullscreen", Takes::nothing, Scope::window},
    {"--windowed", Takes::nothing, Scope::window},
    {"--fps", Takes::value, Scope::window},
    {"--mouse-sensitivity", Takes::value, Scope::window},
    {"--stick-marker", Takes::value, Scope::window},
    {"--aim-marker", Takes::value, Scope::window},
    {"--gamepad", Takes::value, Scope::window},
    {"--gamepad-dead-zone", Takes::value, Scope::window},
    {"--gamepad-curve", Takes::value, Scope::window},
    {"--no-settings", Takes::nothing, Scope::window},
    {"--record", Takes::value, Scope::window},
    {"--replay", Takes::value, Scope::window},
};

const OptionInfo* findOption(std::string_view name) {
    for (const OptionInfo& info : optionTable)
        if (info.name == name) return &info;
    return nullptr;
}

// Sets the field for `name` from `value`; returns an error message or "".
std::string apply(Options& o, std::string_view name, std::string_view value) {
    auto integer = [&](int64_t low, int64_t high, auto& field) -> std::string {
        const auto n = parseInteger(value, low, high);
        if (!n)
            return std::string(name) + ": expected a whole number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", got " + quoted(value);
        field = static_cast<std::remove_reference_t<decltype(field)>>(*n);
        return "";
    };
    auto path = [&](std::string& field) -> std::string {
        if (value.empty()) return std::string(name) + ": expected a file name";
        if (value.find('\0') != std::string_view::npos) return std::string(name) + ": bad file name";
        field = std::string(value);
        return "";
    };

    auto onOff = [&](bool& field) -> std::string {
        if (value == "on") field = true;
        else if (value == "off") field = false;
        else return std::string(name) + ": expected on or off, got " + quoted(value);
        return "";
    };

    if (name == "--headless") o.headless = true;
    else if (name == "--no-mouse") o.noMouse = true;
    else if (name == "--fullscreen") o.fullscreen = true;
    else if (name == "--windowed") o.fullscreen = false;
    else if (name == "--no-settings") o.noSettings = true;
    else if (name == "--stick-marker") return onOff(o.stickMarker);
    else if (name == "--aim-marker") return onOff(o.aimMarker);
    else if (name == "--gamepad") return onOff(o.gamepad);
    else if (name == "--gamepad-curve") {
        if (value == "linear") o.gamepadQuadratic = false;
        else if (value == "quadratic") o.gamepadQuadratic = true;
        else return "--gamepad-curve: expected linear or quadratic, got " + quoted(value);
    }
    else if (name == "--gamepad-dead-zone") {
        const auto f = parseReal(value);
        if (!f || *f < 0.0 || *f > 0.9) return "--gamepad-dead-zone: expected a number from 0 to 0.9, got " + quoted(value);
        o.gamepadDeadZone = *f;
    }
    else if (name == "--seed") {
        bool tooLarge = false;
        const auto seed = parseReal(value, &tooLarge);
        if (!seed)
            return "--seed: expected a finite number, got " + quoted(value) + (tooLarge ? " (beyond the largest double)" : "");
        o.seed = *seed;
    } else if (name == "--frames") {
        int64_t frames = 0;
        std::string error = integer(0, maxFrameCount, frames);
        if (!error.empty()) return error;
        o.frames = frames;
    } else if (name == "--scale") {
        // 0 stands for auto, as in the settings file: the largest that fits.
        if (value == "auto") o.scale = 0;
        else if (!integer(1, 16, o.scale).empty()) return "--scale: expected a whole number from 1 to 16 or auto, got " + quoted(value);
    }
    else if (name == "--fps") return integer(0, 1000, o.fps);
    else if (name == "--mouse-sensitivity") {
        // X[,Y]: one number is both axes.
        const size_t comma = value.find(',');
        const auto x = parseReal(value.substr(0, comma));
        const auto y = comma == std::string_view::npos ? x : parseReal(value.substr(comma + 1));
        if (!x || !y || *x <= 0.0 || *y <= 0.0 || *x > 1000.0 || *y > 1000.0)
            return "--mouse-sensitivity: expected X or X,Y, numbers above 0 and up to 1000, got " + quoted(value);
        o.mouseSensitivityX = *x;
        o.mouseSensitivityY = *y;
    } else if (name == "--script") return path(o.scriptPath);
    else if (name == "--dump-state") return path(o.dumpStatePath);
    else if (name == "--dump-world") return path(o.dumpWorldPath);
    else if (name == "--screenshot") return path(o.screenshotPath);
    else if (name == "--view-scale") return integer(1, 4, o.viewScale);
    else if (name == "--view-screenshot") return path(o.viewScreenshotPath);
    else if (name == "--record") return path(o.recordPath);
    else if (name == "--replay") return path(o.replayPath);
    return "";
}

// The settings file's name for an option that sets one.
std::string_view settingOf(std::string_view option) {
    if (option == "--fullscreen" || option == "--windowed") return "fullscreen";
    for (std::string_view name : settingNames)
        if (option.substr(2) == name) return name;
    return {};
}

// One file under two spellings ("s.json", "./s.json", "/here/s.json") is still one file;
// the name is only normalised, never looked up.
std::string normalPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// Two outputs on one file would overwrite each other; reading and writing one file too.
std::string checkCombinations(const Options& o) {
    const std::vector<RunFile> files = runFiles(o);
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (normalPath(*files[i].path) == normalPath(*files[j].path)) return sameFileMessage(files[i], files[j]);
    if (!o.replayPath.empty() && !o.scriptPath.empty()) return "--replay and --script cannot be combined";
    return "";
}

std::string formatReal(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    // The shortest form that reads back as the same number.
    for (int digits = 1; digits <= 17; ++digits) {
        char shorter[32];
        std::snprintf(shorter, sizeof shorter, "%.*g", digits, v);
        if (std::strtod(shorter, nullptr) == v) return shorter;
    }
    return text;
}

}  // namespace

std::vector<RunFile> runFiles(const Options& o) {
    const RunFile all[] = {{"--dump-state", &o.dumpStatePath}, {"--dump-world", &o.dumpWorldPath},
                           {"--screenshot", &o.screenshotPath}, {"--view-screenshot", &o.viewScreenshotPath},
                           {"--record", &o.recordPath},
                           {"--script", &o.scriptPath},         {"--replay", &o.replayPath}};
    std::vector<RunFile> named;
    for (const RunFile& f : all)
        if (!f.path->empty()) named.push_back(f);
    return named;
}

std::string sameFileMessage(const RunFile& a, const RunFile& b) {
    auto name = [](const std::string& path) {
        std::string out(1, '\'');
        out += escaped(path);
        return out += '\'';
    };
    return std::string(a.option) + " and " + std::string(b.option) + " name the same file " +
           (*a.path == *b.path ? name(*a.path) : name(*a.path) + " and " + name(*b.path));
}

ParsedOptions parseOptions(const std::vector<std::string_view>& args) {
    ParsedOptions result;
    for (std::string_view arg : args)
        if (arg == "--help" || arg == "-h") {
            result.options.help = true;
            return result;
        }

    std::set<std::string_view> seen;
    Options& o = result.options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        const OptionInfo* info = findOption(name);
        if (!info) {
            result.error = arg.starts_with("-") ? "unknown option " + quoted(name)
                                                : "unexpected argument " + quoted(arg) + " (options start with --)";
            return result;
        }
        if (!seen.insert(info->name).second) {
            result.error = std::string(info->name) + " given twice";
            return result;
        }
        if (const std::string_view setting = settingOf(info->name); !setting.empty()) {
            if (!o.given.emplace(setting).second) {
                result.error = "--fullscreen and --windowed cannot be combined";
                return result;
            }
        }
        std::string_view value;
        if (info->takes == Takes::value) {
            if (inlineValue) value = *inlineValue;
            else if (i + 1 < args.size()) value = args[++i];
            else {
                result.error = std::string(info->name) + ": missing value";
                return result;
            }
        } else if (inlineValue) {
            result.error = std::string(info->name) + " takes no value";
            return result;
        }
        if (std::string error = apply(o, info->name, value); !error.empty()) {
            result.error = std::move(error);
            return result;
        }
    }

    if (o.headless)
        for (const OptionInfo& info : optionTable)
            if (info.scope == Scope::window && seen.count(info.name)) {
                result.error = std::string(info.name) + " applies to the window only, not with --headless";
                return result;
            }
    result.error = checkCombinations(o);
    return result;
}

const std::string_view settingNames[9] = {"scale",        "fullscreen", "fps",     "mouse-sensitivity",
                                          "stick-marker", "aim-marker", "gamepad", "gamepad-dead-zone",
                                          "gamepad-curve"};

std::string applySetting(Options& o, std::string_view name, std::string_view value) {
    if (name.starts_with("bind.")) return applyBinding(o.bindings, name.substr(5), value);
    bool known = false;
    for (std::string_view n : settingNames) known = known || n == name;
    if (!known) return "unknown setting " + quoted(name);
    std::string error;
    if (name == "fullscreen") {
        if (value == "on") o.fullscreen = true;
        else if (value == "off") o.fullscreen = false;
        else error = "--fullscreen: expected on or off, got " + quoted(value);
    } else {
        error = apply(o, "--" + std::string(name), value);
    }
    // The message names the setting as the file does.
    if (error.starts_with("--")) error.erase(0, 2);
    return error;
}

std::string settingText(const Options& o, std::string_view name) {
    auto onOff = [](bool on) { return std::string(on ? "on" : "off"); };
    if (name == "scale") return o.scale == 0 ? "auto" : std::to_string(o.scale);
    if (name == "fullscreen") return onOff(o.fullscreen);
    if (name == "fps") return std::to_string(o.fps);
    if (name == "mouse-sensitivity") return formatReal(o.mouseSensitivityX) + "," + formatReal(o.mouseSensitivityY);
    if (name == "stick-marker") return onOff(o.stickMarker);
    if (name == "aim-marker") return onOff(o.aimMarker);
    if (name == "gamepad") return onOff(o.gamepad);
    if (name == "gamepad-dead-zone") return formatReal(o.gamepadDeadZone);
    if (name == "gamepad-curve") return o.gamepadQuadratic ? "quadratic" : "linear";
    return "";
}

ParsedOptions parseOptions(int argc, const char* const* argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return parseOptions(args);
}

std::string usageText(std::string_view program) {
    std::string p(program);
    return "Usage: " + p + " [--headless] [options]\n"
           "\n"
           "Fly a craft through a walled cave landscape and destroy its three targets.\n"
           "\n"
           "How to play:\n"
           "  The mouse is a joystick that stays where you leave it: left or right of centre\n"
           "  turns, up or down flies forward or back, the farther the faster, and the craft\n"
           "  keeps turning and flying until the stick is back at centre. The square at the\n"
           "  top left shows where it sits (pale bands: no turn, no movement; the dot is green\n"
           "  at rest). The middle button or Home puts it back at centre at once.\n"
           "  Left button or + descends, right button or - climbs; space fires at whatever is\n"
           "  in the middle of the view. Holding descend crashes quickly: tap it. a follows\n"
           "  the terrain, 4 6 turn and 8 2 step by a fixed amount, s changes the detail,\n"
           "  l the palette, m the radar; Esc quits. Tab hides or shows the stick marker,\n"
           "  Shift+Tab the aim marker (the cross at the centre, green when a shot would hit),\n"
           "  Alt+Enter toggles full screen, F12 saves a screenshot, Ctrl+F10 frees the mouse.\n"
           "  The keys x y c v X Y C V set the detail but clear the panel for the rest of the\n"
           "  game.\n"
           "  A gamepad flies too: the left stick is the stick, the left trigger or shoulder\n"
           "  descends, the right one climbs, A fires, B follows the terrain, X the radar,\n"
           "  Y the palette, Back the detail, the d-pad turns and steps, Start quits; any\n"
           "  button answers the end-of-game screen.\n"
           "  The screen: bottom left the compass, its red tip the way you fly; bottom right\n"
           "  the radar map, white you and red the targets; ALT is how near the ceiling ahead\n"
           "  is (climbing raises it, and at 7500 you crash), FPS the frame rate (0 until the\n"
           "  first measurement).\n"
           "  To hit a target: climb some 20 steps, so that the far floor reaches the centre\n"
           "  of the view; turn until the compass tip points from your dot toward a red one\n"
           "  on the radar, fly to it, bring its red patch onto the very centre and fire.\n"
           "  The last one hit completes the mission; floor or ceiling too close ahead is a\n"
           "  crash. Either way a key starts a new game (Esc quits).\n"
           "\n"
           "  --headless              run without a window, on a virtual clock, with scripted\n"
           "                          input (default: a window, when this build has one)\n"
           "\n"
           "Both frontends:\n"
           "  --seed S                the random seed instead of the clock reading; any finite\n"
           "                          number (default: the clock; headless, whose clock starts\n"
           "                          at 0, that is 0 unless the script gives a seed)\n"
           "  --script FILE           scripted input: lines 'at N EVENT' (default: none)\n"
           "  --frames N              end after main-loop frames 0 .. N-1, 0..2147483647\n"
           "                          (default: no limit)\n"
           "  --no-mouse              run with no pointer device (default: a mouse is present)\n"
           "  --dump-state FILE       when the run ends, write the game variables as JSON\n"
           "                          (default: not written)\n"
           "  --dump-world FILE       when the run ends, write the tables, tile map and height\n"
           "                          maps as JSON (default: not written)\n"
           "  --screenshot FILE       when the run ends, write the screen as a 320x200 indexed\n"
           "                          PNG (default: not written)\n"
           "  --view-scale K          show the view at K times the resolution, 320K x 200K,\n"
           "                          K = 1..4; the game itself is the same (default: 1)\n"
           "  --view-screenshot FILE  when the run ends, write what the player sees at that\n"
           "                          scale as a 320K x 200K indexed PNG (default: not written)\n"
           "  --help                  this text\n"
           "\n"
           "Window only:\n"
           "  --scale N               window of N x 320 x 240 pixels, 1..16, or auto for the\n"
           "                          largest that fits the desktop (default: auto)\n"
           "  --fullscreen            fill the display (default: off)\n"
           "  --windowed              a window, even if the settings say full screen\n"
           "  --fps N                 frame cap, 0..1000, 0 for none (default: 30)\n"
           "  --mouse-sensitivity X[,Y]\n"
           "                          driver units per pixel of mouse motion, across and up\n"
           "                          and down, above 0 (one number: both; default: 1,0.3125,\n"
           "                          full turn and full speed some 320 pixels from centre)\n"
           "  --stick-marker on|off   show where the stick sits (default: on; Tab toggles)\n"
           "  --aim-marker on|off     mark the centre the gun aims at, green when a shot\n"
           "                          now would hit (default: on; Shift+Tab toggles)\n"
           "  --gamepad on|off        fly with a game controller too (default: on)\n"
           "  --gamepad-dead-zone F   part of the stick's travel that counts as centre,\n"
           "                          0..0.9 (default: 0.12)\n"
           "  --gamepad-curve linear|quadratic\n"
           "                          the stick's response: quadratic makes a gentle push\n"
           "                          gentler, full travel still full (default: linear)\n"
           "  --no-settings           neither read nor write the settings file\n"
           "  --record FILE           record the session's input (default: not recorded)\n"
           "  --replay FILE           play a recorded session back; Esc ends it (default: none)\n"
           "\n"
           "Settings: the window reads $XDG_CONFIG_HOME/caveflyer/settings (else\n"
           "~/.config/caveflyer/settings), lines 'name = value' for scale (1..16 or auto),\n"
           "fullscreen, fps, mouse-sensitivity, stick-marker, aim-marker, gamepad,\n"
           "gamepad-dead-zone, gamepad-curve, and key bindings (below).\n"
           "The command line wins over it. Full screen and the markers as they are at the end\n"
           "are saved there. The headless runner never reads or writes it, so its runs stay\n"
           "reproducible.\n"
           "\n" +
           bindingsHelp() +
           "\n"
           "Headless runs use a virtual clock: it starts at 0 and advances 1/30 s per render,\n"
           "so a seed and a script always give the same run. The run ends at Esc, after\n"
           "--frames frames, when the game waits for a key the script cannot give, or, without\n"
           "--frames, after the frame of the script's last event. With neither --script nor\n"
           "--frames it ends after start-up, before the first frame (enough for --dump-world).\n"
           "\n"
           "Script lines (blank lines and lines starting with # are ignored):\n"
           "  seed S                  optional, first; --seed overrides it\n"
           "  at N mouse X Y          pointer position (kept inside the driver's ranges)\n"
           "  at N buttons none|left|right|both\n"
           "  at N key NAME           one printable character (case matters), or space, esc,\n"
           "                          enter, backspace, tab, up, down, left, right, home, end,\n"
           "                          pgup, pgdn, ins, del, f1 .. f12\n"
           "  at N line TEXT          types TEXT, then Enter\n"
           "N counts main-loop frames from 0 and never decreases. Mouse and button events act at\n"
           "the start of frame N; keys are typed then and the game reads one per frame. When\n"
           "the game waits for a key with none typed, the script's next key or line is typed at\n"
           "once, whatever its frame.\n"
           "\n"
           "SIGHUP, SIGINT, SIGQUIT and SIGTERM end a run at the next frame (headless) or\n"
           "the next safe point (window), with every output written and 'interrupted' as the\n"
           "exit in the state dump; the window records its session as it goes.\n"
           "\n"
           "Exit status: 0 when the game ends normally (the window closed or its display\n"
           "lost included), 1 when an output or standard output cannot be written, 2 for a\n"
           "bad option or script, 128 + the signal's number when a signal ended the run\n"
           "(129 SIGHUP, 130 SIGINT, 131 SIGQUIT, 143 SIGTERM).\n";
}
