/*
 * Turns the command line and the settings file's values into one Options, and writes the help
 * text, all from one table of option rows. parseOptions finds each argument's row, calls its apply
 * and then checks the combinations that only the whole line can show. applySetting and settingText
 * use the same rows to read and write settings, so both routes share ranges and messages. Errors
 * travel as text, with an empty string for success. The help functions walk the table too, so a
 * new row shows up there by itself.
 */
#include "run/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <type_traits>

#include "formats/number_text.h"
#include "system/settings_file.h"
#include "system/stop_signals.h"

namespace {

using Declaration = OptionDeclaration;

// The value readers the declarations share; each names the option in its message.
std::string wholeNumber(std::string_view value, const Declaration& self, auto& field) {
    // A row keeps its bounds as reals because some rows need fractions, such as 0.9 for the dead
    // zone; rows read here must have whole bounds, or the cast would cut them.
    const auto low = static_cast<int64_t>(self.low), high = static_cast<int64_t>(self.high);
    const auto n = parseInteger(value, low, high);
    if (!n)
        return std::string(self.name) + ": expected a whole number from " + std::to_string(low) + " to " +
               std::to_string(high) + ", got " + quoted(value);
    // The field is written only once the value has passed, so a refused value leaves the old one.
    // The cast keeps the number as long as the row's range fits the field's type.
    field = static_cast<std::remove_reference_t<decltype(field)>>(*n);
    return "";
}
std::string fileName(std::string_view value, const Declaration& self, std::string& field) {
    if (value.empty()) return std::string(self.name) + ": expected a file name";
    // A std::string can carry a NUL, but a C file call would stop at it and open a file with a
    // shorter name than the one given.
    if (value.find('\0') != std::string_view::npos) return std::string(self.name) + ": bad file name";
    field = std::string(value);
    return "";
}
std::string onOff(std::string_view value, const Declaration& self, bool& field) {
    // Only these two exact lower-case words count: "On", "1" and "" are errors and leave the field
    // alone.
    if (value == "on") field = true;
    else if (value == "off") field = false;
    else return std::string(self.name) + ": expected on or off, got " + quoted(value);
    return "";
}
std::string onOffText(bool on) { return on ? "on" : "off"; }

std::string formatReal(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    // The shortest form that reads back as the same number.
    for (int digits = 1; digits <= 17; ++digits) {
        // Tries one digit more each time until the text reads back as exactly v. For 0.3125, the
        // texts 0.3, 0.31 and 0.312 fail and the fourth, 0.3125, is returned, so the settings and
        // the messages show no tail of stray digits.
        char shorter[32];
        std::snprintf(shorter, sizeof shorter, "%.*g", digits, v);
        if (std::strtod(shorter, nullptr) == v) return shorter;
    }
    // 17 digits bring back any finite double, so the loop has returned by now unless v is a NaN,
    // which equals nothing.
    return text;
}

// Rows of the table, by what they set. A file option's row gives its field.
std::string fileOption(Options& o, std::string_view v, const Declaration& self) { return fileName(v, self, o.*self.file); }
// A macro because the field's name has to be pasted into the lambda's body; the lambda itself
// captures nothing. It expects a bool member of Options.
#define ON_OFF_OPTION(field) \
    [](Options& o, std::string_view v, const Declaration& self) { return onOff(v, self, o.field); }
// For options without a value: the statement runs, the value is ignored and there is no error to
// report. parseOptions has already refused a value given with "=".
#define SWITCH_OPTION(statement) \
    [](Options& o, std::string_view, const Declaration&) -> std::string { statement; return ""; }
#define ON_OFF_TEXT(field) [](const Options& o) { return onOffText(o.field); }

constexpr PageKey noPage = PageKey::none;
using enum OptionGroup;

}  // namespace

// The order of the rows shows: the help lists each group in it, settingNames follows it, and the
// first offending row is the one an error names. A row with a text function is a setting of the
// file, and its setting name must then be unique among such rows. --windowed shares the name
// "fullscreen" but has no text function, so the setting is listed once and looked up as
// --fullscreen. A row with a file member also takes part in the check for clashing files, where
// its last value tells an output (true) from an input (false).
const std::vector<OptionDeclaration> optionDeclarations = {
    {"--headless", "", frontend, "", PageKey::refused, 0, 0,
     "run without a window, on a virtual clock, with scripted\n"
     "input (default: a window, when this build has one)",
     SWITCH_OPTION(o.headless = true), nullptr, nullptr},

    {"--seed", "S", both, "", PageKey::value, 0, 0,
     "the random seed instead of the clock reading; any finite\n"
     "number (default: the clock; headless, whose clock starts\n"
     "at 0, that is 0 unless the script gives a seed)",
     [](Options& o, std::string_view v, const Declaration&) -> std::string {
         bool tooLarge = false;
         const auto seed = parseReal(v, &tooLarge);
         if (!seed)
             return "--seed: expected a finite number, got " + quoted(v) + (tooLarge ? " (beyond the largest double)" : "");
         // Set only when given, so that an absent seed can still fall back on the script's or on
         // the clock.
         o.seed = *seed;
         return "";
     },
     nullptr, nullptr},
    {"--script", "FILE", both, "", PageKey::file, 0, 0, "scripted input: lines 'at N EVENT' (default: none)",
     fileOption, nullptr, nullptr, &Options::scriptPath, false},
    {"--frames", "N", both, "", PageKey::value, 0, maxFrameCount,
     "end after main-loop frames 0 .. N-1, 0..2147483647\n"
     "(default: no limit)",
     [](Options& o, std::string_view v, const Declaration& self) {
         int64_t frames = 0;
         // wholeNumber needs a plain number to fill; o.frames is touched only on success, and
         // otherwise still says that there is no limit.
         std::string error = wholeNumber(v, self, frames);
         if (error.empty()) o.frames = frames;
         return error;
     },
     nullptr, nullptr},
    {"--no-mouse", "", both, "", PageKey::flag, 0, 0, "run with no pointer device (default: a mouse is present)",
     SWITCH_OPTION(o.noMouse = true), nullptr, nullptr},
    {"--dump-state", "FILE", both, "", PageKey::refused, 0, 0,
     "when the run ends, write the game variables as JSON\n"
     "(default: not written)",
     fileOption, nullptr, nullptr, &Options::dumpStatePath, true},
    {"--dump-world", "FILE", both, "", PageKey::refused, 0, 0,
     "when the run ends, write the tables, tile map and height\n"
     "maps as JSON (default: not written)",
     fileOption, nullptr, nullptr, &Options::dumpWorldPath, true},
    {"--screenshot", "FILE", both, "", PageKey::refused, 0, 0,
     "when the run ends, write the screen as a 320x200 indexed\n"
     "PNG (default: not written)",
     fileOption, nullptr, nullptr, &Options::screenshotPath, true},
    {"--view-scale", "K", both, "view-scale", PageKey::value, 1, 4,
     "show the view at K times the resolution, 320K x 200K,\n"
     "K = 1..4; the game itself is the same (default: 1)",
     [](Options& o, std::string_view v, const Declaration& self) { return wholeNumber(v, self, o.viewScale); },
     [](const Options& o) { return std::to_string(o.viewScale); }, nullptr},
    {"--view-screenshot", "FILE", both, "", PageKey::refused, 0, 0,
     "when the run ends, write what the player sees at that\n"
     "scale as a 320K x 200K indexed PNG (default: not written)",
     fileOption, nullptr, nullptr, &Options::viewScreenshotPath, true},
    {"--help", "", both, "", noPage, 0, 0, "this text", nullptr, nullptr, nullptr},

    {"--scale", "N", window, "scale", PageKey::refused, 1, 16,
     "window of N x 320 x 240 pixels, 1..16, or auto for the\n"
     "largest that fits the desktop (default: auto)",
     [](Options& o, std::string_view v, const Declaration& self) -> std::string {
         // 0 stands for auto, as in the settings file: the largest that fits.
         if (v == "auto") o.scale = 0;
         else if (!wholeNumber(v, self, o.scale).empty())
             return "--scale: expected a whole number from " + formatReal(self.low) + " to " + formatReal(self.high) +
                    " or auto, got " + quoted(v);
         // Only the word auto leads to 0. A typed 0 is refused because the row's range starts at
         // 1, and wholeNumber's own message is replaced above by one that offers auto too.
         return "";
     },
     [](const Options& o) { return o.scale == 0 ? std::string("auto") : std::to_string(o.scale); }, nullptr},
    {"--fullscreen", "", window, "fullscreen", PageKey::refused, 0, 0, "fill the display (default: off)",
     SWITCH_OPTION(o.fullscreen = true), ON_OFF_TEXT(fullscreen),
     [](Options& o, std::string_view v, const Declaration& self) { return onOff(v, self, o.fullscreen); }},
    {"--windowed", "", window, "fullscreen", PageKey::refused, 0, 0, "a window, even if the settings say full screen",
     SWITCH_OPTION(o.fullscreen = false), nullptr, nullptr},
    {"--fps", "N", window, "fps", PageKey::value, 0, 1000, "frame cap, 0..1000, 0 for none (default: 30)",
     [](Options& o, std::string_view v, const Declaration& self) { return wholeNumber(v, self, o.fps); },
     [](const Options& o) { return std::to_string(o.fps); }, nullptr},
    {"--mouse-sensitivity", "X[,Y]", window, "mouse-sensitivity", PageKey::value, leastMouseSensitivity,
     mostMouseSensitivity,
     "driver units per pixel of mouse motion, across and up\n"
     "and down, 2^-21 (the least that moves the pointer) to\n"
     "1000 (one number: both; default: 1,0.3125, full turn\n"
     "and full speed some 320 pixels from centre)",
     [](Options& o, std::string_view v, const Declaration& self) -> std::string {
         // X[,Y]: one number is both axes.
         const size_t comma = v.find(',');
         // Without a comma, substr(0, npos) is the whole text, so "2" gives 2 on both axes, while
         // "1,0.3125" splits into 1 and 0.3125. With a second comma, as in "1,2,3", the second
         // part is "2,3", which is not a number.
         const auto x = parseReal(v.substr(0, comma));
         const auto y = comma == std::string_view::npos ? x : parseReal(v.substr(comma + 1));
         auto inRange = [&](const std::optional<double>& n) { return n && *n >= self.low && *n <= self.high; };
         if (!inRange(x) || !inRange(y))
             return "--mouse-sensitivity: expected X or X,Y, numbers from 2^-21 (" + formatReal(self.low) +
                    ", the least that moves the pointer) to " + formatReal(self.high) + ", got " + quoted(v);
         // Both axes are stored only after both have passed, so a bad Y cannot leave a new X
         // behind.
         o.mouseSensitivityX = *x;
         o.mouseSensitivityY = *y;
         return "";
     },
     [](const Options& o) { return formatReal(o.mouseSensitivityX) + "," + formatReal(o.mouseSensitivityY); },
     nullptr},
    {"--stick-marker", "on|off", window, "stick-marker", PageKey::value, 0, 0,
     "show where the stick sits (default: on; Tab toggles)", ON_OFF_OPTION(stickMarker), ON_OFF_TEXT(stickMarker),
     nullptr},
    {"--aim-marker", "on|off", window, "aim-marker", PageKey::value, 0, 0,
     "mark the centre the gun aims at, green when a shot\n"
     "now would hit (default: on; Shift+Tab toggles)",
     ON_OFF_OPTION(aimMarker), ON_OFF_TEXT(aimMarker), nullptr},
    {"--gamepad", "on|off", window, "gamepad", PageKey::value, 0, 0, "fly with a game controller too (default: on)",
     ON_OFF_OPTION(gamepad), ON_OFF_TEXT(gamepad), nullptr},
    {"--gamepad-dead-zone", "F", window, "gamepad-dead-zone", PageKey::value, 0, 0.9,
     "part of the stick's travel that counts as centre,\n"
     "0..0.9 (default: 0.12)",
     [](Options& o, std::string_view v, const Declaration& self) -> std::string {
         const auto f = parseReal(v);
         if (!f || *f < self.low || *f > self.high)
             return "--gamepad-dead-zone: expected a number from " + formatReal(self.low) + " to " +
                    formatReal(self.high) + ", got " + quoted(v);
         o.gamepadDeadZone = *f;
         return "";
     },
     [](const Options& o) { return formatReal(o.gamepadDeadZone); }, nullptr},
    {"--gamepad-curve", "linear|quadratic", window, "gamepad-curve", noPage, 0, 0,
     "the stick's response: quadratic makes a gentle push\n"
     "gentler, full travel still full (default: linear)",
     [](Options& o, std::string_view v, const Declaration&) -> std::string {
         if (v == "linear") o.gamepadQuadratic = false;
         else if (v == "quadratic") o.gamepadQuadratic = true;
         else return "--gamepad-curve: expected linear or quadratic, got " + quoted(v);
         return "";
     },
     [](const Options& o) { return std::string(o.gamepadQuadratic ? "quadratic" : "linear"); }, nullptr},
    {"--copilot", "on|off", window, "copilot", PageKey::value, 0, 0,
     "all of the co-pilot over and beside the picture, never\n"
     "in it; each part alone with the four below (default: on)",
     [](Options& o, std::string_view v, const Declaration& self) -> std::string {
         // One value sets four fields, so it is read into a local first and a bad value changes
         // none of them. As this sets all four parts, the later of two settings wins: "--copilot
         // off --copilot-radar on" leaves just the radar. The table lists copilot ahead of its
         // parts for the same reason. With only the radar off, copilot reads as "off", and
         // applying the settings in table order switches all four off before the parts' own values
         // bring three back.
         bool on = true;
         if (std::string error = onOff(v, self, on); !error.empty()) return error;
         o.copilotArrows = o.copilotRadar = o.copilotWarning = o.copilotHints = on;
         return "";
     },
     [](const Options& o) { return onOffText(o.copilotArrows && o.copilotRadar && o.copilotWarning && o.copilotHints); },
     nullptr},
    {"--copilot-arrows", "on|off", window, "copilot-arrows", PageKey::value, 0, 0,
     "arrows at the view's edge toward each target, with its\n"
     "distance in tiles (default: on)",
     ON_OFF_OPTION(copilotArrows), ON_OFF_TEXT(copilotArrows), nullptr},
    {"--copilot-radar", "on|off", window, "copilot-radar", PageKey::value, 0, 0,
     "a heading-up radar with range rings (default: on)", ON_OFF_OPTION(copilotRadar), ON_OFF_TEXT(copilotRadar),
     nullptr},
    {"--copilot-warning", "on|off", window, "copilot-warning", PageKey::value, 0, 0,
     "a warning when the floor or ceiling ahead comes close\n"
     "(default: on)",
     ON_OFF_OPTION(copilotWarning), ON_OFF_TEXT(copilotWarning), nullptr},
    {"--copilot-hints", "on|off", window, "copilot-hints", PageKey::value, 0, 0,
     "a line saying what to do next (default: on)", ON_OFF_OPTION(copilotHints), ON_OFF_TEXT(copilotHints), nullptr},
    {"--first-run-card", "on|off", window, "first-run-card", PageKey::value, 0, 0,
     "the card on how to play at the start (default: on, off\n"
     "once it has been seen; H shows it again)",
     ON_OFF_OPTION(firstRunCard), ON_OFF_TEXT(firstRunCard), nullptr},
    {"--no-settings", "", window, "", PageKey::refused, 0, 0, "neither read nor write the settings file",
     SWITCH_OPTION(o.noSettings = true), nullptr, nullptr},
    {"--record", "FILE", window, "", PageKey::refused, 0, 0, "record the session's input (default: not recorded)",
     fileOption, nullptr, nullptr, &Options::recordPath, true},
    {"--replay", "FILE", window, "", PageKey::refused, 0, 0,
     "play a recorded session back; Esc ends it (default: none)", fileOption, nullptr, nullptr, &Options::replayPath, false},
};

// Exact match on the full name, dashes included; abbreviations and "-h" are not found. The pointer
// leads into the table, so it stays valid for the rest of the run.
const OptionDeclaration* findOptionDeclaration(std::string_view name) {
    for (const OptionDeclaration& d : optionDeclarations)
        if (d.name == name) return &d;
    return nullptr;
}

namespace {

// An option the parser takes: --help is looked for apart, before everything else.
const OptionDeclaration* findOption(std::string_view name) {
    // The row of --help has no apply function, and calling it would crash. The plain word is
    // caught before this is reached, but "--help=x" does get here and is then reported as an
    // unknown option.
    const OptionDeclaration* d = findOptionDeclaration(name);
    return d && d->apply ? d : nullptr;
}

// One file under two spellings ("s.json", "./s.json", "/here/s.json") is still one file;
// the name is only normalised, never looked up.
std::string normalPath(const std::string& path) {
    // With an error_code, absolute reports a failure, such as an unreadable current directory,
    // instead of throwing; the path is then compared as it was typed.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// Two outputs on one file would overwrite each other; reading and writing one file too.
std::string checkCombinations(const Options& o) {
    const std::vector<RunFile> files = runFiles(o);
    // Each pair is compared once. runFiles leaves out options that were not given, so two empty
    // names never count as the same file. As this comes first, --replay and --script on one file
    // get the message about the file, not the one about combining them.
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (normalPath(*files[i].path) == normalPath(*files[j].path)) return sameFileMessage(files[i], files[j]);
    if (!o.replayPath.empty() && !o.scriptPath.empty()) return "--replay and --script cannot be combined";
    return "";
}

}  // namespace

std::vector<RunFile> runFiles(const Options& o) {
    // The entries point at the strings inside o, so the list is good only while that Options lives
    // and its file names stay as they are.
    std::vector<RunFile> named;
    // Two passes over the table put the outputs before the inputs, so a clash names the output
    // first: "--dump-state and --script name the same file", although --script has the earlier
    // row.
    for (const bool outputs : {true, false})
        for (const OptionDeclaration& d : optionDeclarations)
            if (d.file && d.output == outputs && !(o.*d.file).empty()) named.push_back({d.name, &(o.*d.file)});
    return named;
}

std::string sameFileMessage(const RunFile& a, const RunFile& b) {
    auto name = [](const std::string& path) {
        std::string out(1, '\'');
        out += escaped(path);
        return out += '\'';
    };
    // The same spelling is shown once. Different spellings of one file are both shown, as in
    // 's.json' and './s.json', since the clash would be hard to see from one of them.
    return std::string(a.option) + " and " + std::string(b.option) + " name the same file " +
           (*a.path == *b.path ? name(*a.path) : name(*a.path) + " and " + name(*b.path));
}

ParsedOptions parseOptions(const std::vector<std::string_view>& args) {
    ParsedOptions result;
    // Help is looked for in every argument before any is parsed, so it wins over errors elsewhere
    // on the line, and even where it stands in a value's place, as in "--script --help". The
    // result then holds nothing but the help flag.
    for (std::string_view arg : args)
        if (arg == "--help" || arg == "-h") {
            result.options.help = true;
            return result;
        }

    // Holds the names from the table's rows, so "--fps 30" and "--fps=60" count as the same option
    // given twice.
    std::set<std::string_view> seen;
    Options& o = result.options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        // Only the first "=" splits, so "--script=a=b" names the file "a=b". An argument without
        // the two dashes is never split and is reported whole.
        if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        const OptionDeclaration* info = findOption(name);
        if (!info) {
            result.error = arg.starts_with("-") ? "unknown option " + quoted(name)
                                                : "unexpected argument " + quoted(arg) + " (options start with --)";
            return result;
        }
        if (!seen.insert(info->name).second) {
            result.error = std::string(info->name) + " given twice";
            return result;
        }
        if (!info->setting.empty()) {
            // given collects the settings named on the command line. A repeated option has been
            // refused above, so a name can be there already only when two options share a setting,
            // and --fullscreen and --windowed are the only such pair. Another pair would need a
            // message of its own.
            if (!o.given.emplace(info->setting).second) {
                result.error = "--fullscreen and --windowed cannot be combined";
                return result;
            }
        }
        std::string_view value;
        if (!info->value.empty()) {
            if (inlineValue) value = *inlineValue;
            else if (i + 1 < args.size()) value = args[++i];
            else {
                result.error = std::string(info->name) + ": missing value";
                return result;
            }
        } else if (inlineValue) {
            // Tests whether there was an "=", not what followed it, so "--headless=" is refused as
            // well.
            result.error = std::string(info->name) + " takes no value";
            return result;
        }
        // The first error ends the parse. The options then still hold what the earlier arguments
        // set, so a caller must look at error before using them.
        if (std::string error = info->apply(o, value, *info); !error.empty()) {
            result.error = std::move(error);
            return result;
        }
    }

    // Done after the loop because --headless may come after the window options. With several of
    // them present, the message names the one that is first in the table, not on the command line.
    if (o.headless)
        for (const OptionDeclaration& info : optionDeclarations)
            if (info.group == OptionGroup::window && seen.count(info.name)) {
                result.error = std::string(info.name) + " applies to the window only, not with --headless";
                return result;
            }
    result.error = checkCombinations(o);
    return result;
}

const std::vector<std::string_view>& settingNames() {
    // Built on the first call and kept, so callers may hold on to the reference. The names are
    // views of the table's own text.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const OptionDeclaration& d : optionDeclarations)
            if (d.text) out.push_back(d.setting);
        return out;
    }();
    return names;
}

namespace {
// The option that reads and writes a setting of the file.
const OptionDeclaration* settingDeclaration(std::string_view name) {
    // The test for a text function is what passes over --windowed: its apply ignores the value, so
    // "fullscreen = on" would otherwise risk ending up as a window.
    for (const OptionDeclaration& d : optionDeclarations)
        if (d.text && d.setting == name) return &d;
    return nullptr;
}
}  // namespace

std::string applySetting(Options& o, std::string_view name, std::string_view value) {
    // Bindings have no rows in the table, so they are split off before the lookup; 5 is the length
    // of "bind.", which leaves the action's name. Their errors come back unchanged.
    if (name.starts_with("bind.")) return applyBinding(o.bindings, name.substr(5), value);
    const OptionDeclaration* d = settingDeclaration(name);
    if (!d) return "unknown setting " + quoted(name);
    // Only fullscreen needs a reader of its own for the file. On the command line it is a switch
    // whose apply ignores the value, so "fullscreen = off" would turn it on; the file's reader
    // takes on or off.
    std::string error = d->applyFromFile ? d->applyFromFile(o, value, *d) : d->apply(o, value, *d);
    // The message names the setting as the file does.
    if (error.starts_with("--")) error.erase(0, 2);
    return error;
}

std::string settingText(const Options& o, std::string_view name) {
    const OptionDeclaration* d = settingDeclaration(name);
    // The text is in the form applySetting accepts for the same name, such as "auto" for a scale
    // of 0. An unknown name gives an empty string, and so does a "bind." name.
    return d ? d->text(o) : "";
}

ParsedOptions parseOptions(int argc, const char* const* argv) {
    std::vector<std::string_view> args;
    // Starts at 1 to skip the program's name. A null entry becomes an empty argument, because a
    // string_view must not be made from a null pointer.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return parseOptions(args);
}

namespace {

// `text` in lines of at most 80 columns, broken at blanks; the first starts at `column`,
// the others after `indent` blanks.
std::string paragraph(const std::string& text, size_t column = 0, size_t indent = 0) {
    std::string out;
    size_t width = column;
    // Each turn handles one word. After the last one, at becomes text.size() + 1, which ends the
    // loop.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view word = std::string_view(text).substr(at, end - at);
        // The first word follows whatever the caller has already written on the line, so it gets
        // neither a blank nor a break before it, even if it runs past the edge.
        if (!out.empty()) {
            // The 1 is the blank before the word. At width 75, a word of 4 ends at exactly 80 and
            // stays; one of 5 would reach 81 and goes to the next line. A word longer than a whole
            // line is never cut.
            if (width + 1 + word.size() > 80) {
                out += '\n' + std::string(indent, ' ');
                width = indent;
            } else {
                out += ' ';
                ++width;
            }
        }
        out += word;
        width += word.size();
        at = end + 1;
    }
    return out + '\n';
}

// An option's lines: its name and value in a column of 24, then its description.
std::string optionHelp(const OptionDeclaration& d) {
    const std::string indent(26, ' ');
    std::string head = "  " + std::string(d.name);
    if (!d.value.empty()) head += " " + std::string(d.value);
    // The limit counts the two leading blanks, and padding to 26 leaves at least two blanks before
    // the description. "--gamepad-dead-zone F" makes 23 and shares its line; "--mouse-sensitivity
    // X[,Y]" makes 27, so its description starts on the next line.
    if (head.size() <= 24) head.resize(26, ' ');
    else head += "\n" + indent;
    std::string out = head;
    for (size_t at = 0;;) {
        // The help texts carry their own line breaks and are not wrapped again, so a row's text
        // must be broken by hand to fit beside the 26 columns of indent. At the last piece, end is
        // npos and substr stops at the end of the text.
        const size_t end = d.help.find('\n', at);
        out += d.help.substr(at, end - at);
        out += '\n';
        if (end == std::string_view::npos) break;
        out += indent;
        at = end + 1;
    }
    return out;
}

std::string optionsHelp() {
    std::string out;
    // Walks the whole table for each group, so rows of one group need not stand together. A row
    // whose group is not asked for below would be missing from the help.
    auto group = [&](OptionGroup g, std::string_view title) {
        if (!title.empty()) out += "\n" + std::string(title) + "\n";
        for (const OptionDeclaration& d : optionDeclarations)
            if (d.group == g) out += optionHelp(d);
    };
    // Without a title, this row follows directly on the text before it.
    group(OptionGroup::frontend, "");
    group(OptionGroup::both, "Both frontends:");
    group(OptionGroup::window, "Window only:");
    return out;
}

// The script's key names, the function keys as one range.
std::string scriptKeyList() {
    std::string out;
    for (std::string_view name : scriptKeyNames()) {
        // The length is tested first so that the letter f alone is not taken for a function key,
        // nor its missing second character read.
        const bool functionKey = name.size() > 1 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1]));
        // Of the function keys only f1 goes on, and the range is written in its place; f2 and the
        // later ones are dropped.
        if (functionKey && name != "f1") continue;
        out += (out.empty() ? "" : ", ") + std::string(functionKey ? "f1 .. f12" : name);
    }
    return out;
}

std::string settingsList() {
    std::string out;
    for (std::string_view name : settingNames()) out += (out.empty() ? "" : ", ") + std::string(name);
    return out;
}

}  // namespace

std::string usageText(std::string_view program) {
    std::string p(program);
    // The option list, setting names, script keys and bindings are generated, but the rest is
    // fixed text. Keys, defaults and limits named in it, such as Tab for the stick marker or 1/30
    // s per render, must be changed here by hand when the code changes. Parts whose length can
    // vary go through paragraph; the fixed lines are broken by hand.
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
           "\n" +
           optionsHelp() +
           "\n" +
           paragraph("Settings: the window reads " + std::string(settingsPlaceHelp()) +
                     ", lines 'name = value' for " + settingsList() + ", and key bindings (below).") +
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
           "  at N key NAME           " +
           paragraph("one printable character (case matters), or " + scriptKeyList(), 26, 26) +
           "  at N line TEXT          types TEXT, then Enter\n"
           "N counts main-loop frames from 0 and never decreases. Mouse and button events act at\n"
           "the start of frame N; keys are typed then and the game reads one per frame. When\n"
           "the game waits for a key with none typed, the script's next key or line is typed at\n"
           "once, whatever its frame.\n"
           "\n" +
           paragraph(std::string(stopRequestsHelp()) +
                     " end a run at the next frame (headless) or the next safe point (window), with every output "
                     "written and 'interrupted' as the exit in the state dump; the window records its session as it "
                     "goes.") +
           "\n"
           "Exit status: 0 when the game ends normally (the window closed or its display\n"
           "lost included), 1 when an output or standard output cannot be written, 2 for a\n"
           "bad option or script, " + paragraph(std::string(stopStatusHelp()) + ".", 25);
}
