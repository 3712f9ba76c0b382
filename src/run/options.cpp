#include "run/options.h"

#include <filesystem>
#include <set>
#include <type_traits>

#include "run/number_text.h"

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
    {"--scale", Takes::value, Scope::window},
    {"--fullscreen", Takes::nothing, Scope::window},
    {"--fps", Takes::value, Scope::window},
    {"--mouse-sensitivity", Takes::value, Scope::window},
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

    if (name == "--headless") o.headless = true;
    else if (name == "--no-mouse") o.noMouse = true;
    else if (name == "--fullscreen") o.fullscreen = true;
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
    } else if (name == "--scale") return integer(1, 16, o.scale);
    else if (name == "--fps") return integer(0, 1000, o.fps);
    else if (name == "--mouse-sensitivity") {
        const auto f = parseReal(value);
        if (!f || *f <= 0.0) return "--mouse-sensitivity: expected a number above 0, got " + quoted(value);
        o.mouseSensitivity = *f;
    } else if (name == "--script") return path(o.scriptPath);
    else if (name == "--dump-state") return path(o.dumpStatePath);
    else if (name == "--dump-world") return path(o.dumpWorldPath);
    else if (name == "--screenshot") return path(o.screenshotPath);
    else if (name == "--record") return path(o.recordPath);
    else if (name == "--replay") return path(o.replayPath);
    return "";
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

}  // namespace

std::vector<RunFile> runFiles(const Options& o) {
    const RunFile all[] = {{"--dump-state", &o.dumpStatePath}, {"--dump-world", &o.dumpWorldPath},
                           {"--screenshot", &o.screenshotPath}, {"--record", &o.recordPath},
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

ParsedOptions parseOptions(int argc, const char* const* argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return parseOptions(args);
}

std::string usageText(std::string_view program) {
    std::string p(program);
    return "Usage: " + p + " [--headless] [options]\n"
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
           "  --help                  this text\n"
           "\n"
           "Window only:\n"
           "  --scale N               window of N x 320 x 240 pixels, 1..16 (default: the\n"
           "                          largest that fits the desktop)\n"
           "  --fullscreen            fill the display (default: off)\n"
           "  --fps N                 frame cap, 0..1000, 0 for none (default: 30)\n"
           "  --mouse-sensitivity F   driver units per pixel of mouse motion, above 0\n"
           "                          (default: 1)\n"
           "  --record FILE           record the session's input (default: not recorded)\n"
           "  --replay FILE           play a recorded session back (default: none)\n"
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
           "Exit status: 0 when the game ends normally, 1 when an output cannot be written,\n"
           "2 for a bad option or script.\n";
}
