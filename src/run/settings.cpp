#include "run/settings.h"

#include <filesystem>

#include "run/number_text.h"
#include "run/output_file.h"
#include "run/settings_file.h"

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool isComment(std::string_view line) {
    const std::string_view t = trimmed(line);
    return t.empty() || t.front() == '#';
}

// The name and value of a "name = value" line; false when it is no such line.
bool split(std::string_view line, std::string_view& name, std::string_view& value) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    name = trimmed(line.substr(0, eq));
    value = trimmed(line.substr(eq + 1));
    return !name.empty();
}

// A file far larger than any settings file is no settings file.
constexpr size_t maxSettingsBytes = 64 * 1024;

}  // namespace

ParsedSettings parseSettings(std::string_view text, std::string_view fileName) {
    ParsedSettings result;
    int number = 0;
    const std::string where = escaped(fileName);
    for (const std::string_view line : splitLines(text)) {
        ++number;
        if (isComment(line)) continue;
        auto warn = [&](const std::string& why) {
            result.warnings.push_back(where + ":" + std::to_string(number) + ": " + why + "; using the default");
        };
        std::string_view name, value;
        if (!split(line, name, value)) {
            warn("expected 'name = value', got " + quoted(trimmed(line)));
            continue;
        }
        Options scratch;
        if (std::string error = applySetting(scratch, name, value); !error.empty()) {
            warn(error);
            continue;
        }
        result.settings.push_back({std::string(name), std::string(value), number});
    }
    return result;
}

void applySettings(Options& options, const ParsedSettings& parsed) {
    for (const Setting& s : parsed.settings)
        if (!options.given.count(s.name)) applySetting(options, s.name, s.value);
}

std::string updatedSettingsText(std::string_view text, const std::vector<Setting>& changed) {
    std::vector<std::string> lines;
    for (const std::string_view line : splitLines(text)) lines.emplace_back(line);
    if (lines.empty()) lines.push_back("# caveflyer settings: name = value, one a line (see caveflyer --help)");
    for (const Setting& c : changed) {
        // The last good line for it is the one that counts when the file is read.
        size_t at = lines.size();
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string_view name, value;
            Options scratch;
            if (!isComment(lines[i]) && split(lines[i], name, value) && name == c.name &&
                applySetting(scratch, name, value).empty())
                at = i;
        }
        const std::string line = c.name + " = " + c.value;
        if (at < lines.size()) lines[at] = line;
        else lines.push_back(line);
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

std::string settingsPathFor(const char* xdgConfigHome, const char* home) {
    namespace fs = std::filesystem;
    if (xdgConfigHome && *xdgConfigHome && fs::path(xdgConfigHome).is_absolute())
        return (fs::path(xdgConfigHome) / "caveflyer" / "settings").string();
    if (home && *home) return (fs::path(home) / ".config" / "caveflyer" / "settings").string();
    return "";
}

SettingsFile loadSettings(const std::string& path) {
    SettingsFile file;
    file.path = path;
    if (path.empty()) return file;
    bool missing = false;
    if (const std::string why = readOrdinaryFile(path, file.text, maxSettingsBytes, missing); !why.empty()) {
        file.text.clear();
        file.unreadable = true;
        file.warnings.push_back(escaped(path) + ": cannot read the settings: " + why + "; using the defaults");
        return file;
    }
    if (missing) return file;  // none yet
    file.parsed = parseSettings(file.text, path);
    file.warnings.insert(file.warnings.end(), file.parsed.warnings.begin(), file.parsed.warnings.end());
    return file;
}

std::string saveSettingsChanges(const SettingsFile& file, const Options& atStart, bool fullscreenAtEnd,
                                bool stickMarkerAtEnd, bool aimMarkerAtEnd) {
    Options end = atStart;
    end.fullscreen = fullscreenAtEnd;
    end.stickMarker = stickMarkerAtEnd;
    end.aimMarker = aimMarkerAtEnd;
    std::vector<Setting> changed;
    for (std::string_view name : {std::string_view("fullscreen"), std::string_view("stick-marker"),
                                   std::string_view("aim-marker")})
        if (settingText(end, name) != settingText(atStart, name))
            changed.push_back({std::string(name), settingText(end, name), 0});
    if (changed.empty() || file.path.empty()) return "";
    if (file.unreadable) return escaped(file.path) + ": not saving the settings over a file that could not be read";
    if (std::string error = makeFolderFor(file.path); !error.empty()) return error;
    const std::string failure = writeFileAtomically(file.path, updatedSettingsText(file.text, changed));
    return failure.empty() ? "" : "cannot save the settings: " + failure;
}
