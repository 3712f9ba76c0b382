#include "run/settings.h"

#include <filesystem>

#include "formats/number_text.h"
#include "system/output_file.h"
#include "system/settings_file.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool isComment(std::string_view line) {
    const std::string_view t = trimmed(line);
    return t.empty() || t.front() == '#';
}

// A "name = value  # note" line in its parts. A '#' starts the note only after a blank
// or right after the '=', so a value may still hold one ("a#b").
struct SettingLine {
    std::string_view name, value;
    size_t valueEnd = 0;  // where the value ends in the line: the note and the blanks before it follow
};

// false when it is no "name = value" line.
bool split(std::string_view line, SettingLine& out) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    out.name = trimmed(line.substr(0, eq));
    size_t end = line.size();
    for (size_t i = eq + 1; i < line.size(); ++i)
        if (line[i] == '#' && (i == eq + 1 || isBlank(line[i - 1]))) {
            end = i;
            break;
        }
    while (end > eq + 1 && (isBlank(line[end - 1]) || line[end - 1] == '\r')) --end;
    size_t start = eq + 1;
    while (start < end && isBlank(line[start])) ++start;
    out.value = line.substr(start, end - start);
    out.valueEnd = end;
    return !out.name.empty();
}

// A file far larger than any settings file is no settings file.
constexpr size_t maxSettingsBytes = 64 * 1024;

// Past this many bad lines the rest are counted, not listed.
constexpr size_t warningsShown = 5;

}  // namespace

ParsedSettings parseSettings(std::string_view text, std::string_view fileName) {
    ParsedSettings result;
    int number = 0;
    size_t unshown = 0;
    int firstUnshown = 0;  // the count names where the unshown ones start
    const std::string where = escaped(fileName);
    for (const std::string_view line : splitLines(withoutByteOrderMark(text))) {
        ++number;
        if (isComment(line)) continue;
        auto warn = [&](const std::string& why) {
            if (result.warnings.size() < warningsShown)
                result.warnings.push_back(where + ":" + std::to_string(number) + ": " + why + "; using the default");
            else if (unshown++ == 0)
                firstUnshown = number;
        };
        SettingLine setting;
        if (!split(line, setting)) {
            warn("expected 'name = value', got " + quoted(trimmed(line)));
            continue;
        }
        Options scratch;
        if (std::string error = applySetting(scratch, setting.name, setting.value); !error.empty()) {
            warn(error);
            continue;
        }
        result.settings.push_back({std::string(setting.name), std::string(setting.value), number});
    }
    if (unshown > 0)
        result.warnings.push_back(where + ":" + std::to_string(firstUnshown) + ": " + std::to_string(unshown) +
                                  " more bad line" + (unshown == 1 ? "" : "s") + " not shown, each keeping its default");
    return result;
}

void applySettings(Options& options, const ParsedSettings& parsed) {
    for (const Setting& s : parsed.settings)
        if (!options.given.count(s.name)) applySetting(options, s.name, s.value);
}

std::string updatedSettingsText(std::string_view text, const std::vector<Setting>& changed,
                                std::string_view newFileEnding) {
    // A byte-order mark stays where it was, before the first line.
    const std::string_view mark = text.substr(0, text.size() - withoutByteOrderMark(text).size());
    text.remove_prefix(mark.size());
    // Each line with its own ending ("\n", "\r\n", or none for a last line without one).
    struct Line {
        std::string text, ending;
    };
    std::vector<Line> lines;
    for (size_t at = 0; at < text.size();) {
        size_t next = text.find('\n', at);
        const bool broken = next != std::string_view::npos;
        if (!broken) next = text.size();
        Line line{std::string(text.substr(at, next - at)), broken ? "\n" : ""};
        if (broken && !line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.ending = "\r\n";
        }
        lines.push_back(std::move(line));
        at = next + 1;
    }
    // New lines end as the file's first line does.
    const std::string ending =
        !lines.empty() && !lines.front().ending.empty() ? lines.front().ending : std::string(newFileEnding);
    if (lines.empty()) lines.push_back({"# caveflyer settings: name = value, one a line (see caveflyer --help)", ending});
    for (const Setting& c : changed) {
        // The last good line for it is the one that counts when the file is read.
        size_t at = lines.size();
        SettingLine found;
        for (size_t i = 0; i < lines.size(); ++i) {
            SettingLine s;
            Options scratch;
            if (!isComment(lines[i].text) && split(lines[i].text, s) && s.name == c.name &&
                applySetting(scratch, s.name, s.value).empty()) {
                at = i;
                found = s;
            }
        }
        const std::string line = c.name + " = " + c.value;
        if (at < lines.size()) {
            // The player's note after the value stays.
            lines[at].text = line + lines[at].text.substr(found.valueEnd);
        } else {
            if (lines.back().ending.empty()) lines.back().ending = ending;
            lines.push_back({line, ending});
        }
    }
    std::string out(mark);
    for (const Line& line : lines) out += line.text + line.ending;
    return out;
}

SettingsFile loadSettings(const std::string& path) {
    SettingsFile file;
    file.path = path;
    if (path.empty()) return file;
    bool missing = false;
    if (const std::string why = readOrdinaryFile(path, file.text, maxSettingsBytes, missing); !why.empty()) {
        file.text.clear();
        file.unreadable = true;
        file.warnings.push_back(escaped(path) + ": cannot read the settings: " + why +
                                "; the whole file is ignored, every setting keeps its default");
        return file;
    }
    if (missing) return file;  // none yet
    file.parsed = parseSettings(file.text, path);
    file.warnings.insert(file.warnings.end(), file.parsed.warnings.begin(), file.parsed.warnings.end());
    return file;
}

std::string saveSettingsChanges(const SettingsFile& file, const Options& atStart, bool fullscreenAtEnd,
                                bool stickMarkerAtEnd, bool aimMarkerAtEnd, bool cardSeen) {
    Options end = atStart;
    if (cardSeen) end.firstRunCard = false;
    end.fullscreen = fullscreenAtEnd;
    end.stickMarker = stickMarkerAtEnd;
    end.aimMarker = aimMarkerAtEnd;
    std::vector<Setting> changed;
    std::string names;
    for (std::string_view name : {std::string_view("fullscreen"), std::string_view("stick-marker"),
                                   std::string_view("aim-marker"), std::string_view("first-run-card")})
        if (settingText(end, name) != settingText(atStart, name)) {
            changed.push_back({std::string(name), settingText(end, name), 0});
            names += (names.empty() ? "" : ", ") + std::string(name);
        }
    if (changed.empty() || file.path.empty()) return "";
    if (file.unreadable) return escaped(file.path) + ": not saving the settings over a file that could not be read";
    const std::string notSaved = names + " as changed while playing " + (changed.size() == 1 ? "is" : "are") + " not saved";
    const std::string readOnly = escaped(file.path) + ": the file is read-only, so " + notSaved;
    if (isReadOnlyFile(file.path)) return readOnly;
    if (std::string error = makeFolderFor(file.path); !error.empty()) return error;

    // Another run, or the player, may have changed the file since it was read: this run's
    // changes go on top of what is there now, with no other saver in between.
    const SettingsLock lock(file.path);
    // The player is told exactly what is lost: the game has ended and will not ask again.
    if (!lock.error().empty()) return lock.error() + ", so " + notSaved;
    std::string now;
    bool missing = false;
    if (const std::string why = readOrdinaryFile(file.path, now, maxSettingsBytes, missing); !why.empty())
        return escaped(file.path) + ": not saving the settings over a file that could not be read: " + why;
    if (isReadOnlyFile(file.path)) return readOnly;
    const std::string updated = updatedSettingsText(now, changed, newSettingsLineEnding());
    if (!missing && updated == now) return "";
    const std::string failure = writeFileAtomically(file.path, updated);
    return failure.empty() ? "" : "cannot save the settings: " + failure;
}
