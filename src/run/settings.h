// The window's settings file: lines "name = value" under the player's config folder, read
// before the window opens and brought up to date when the game ends. The command line
// wins over it; the headless runner never touches it.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/options.h"

// One setting the file gives, checked with the command line's rules.
struct Setting {
    std::string name;   // one of settingNames
    std::string value;  // as written
    int line = 0;       // from 1
};

// Every good line's setting, in file order, and one "FILE:LINE: message" for each of
// the first bad lines (that setting keeps its default), then one "FILE:LINE: N more bad
// lines not shown" line naming the first of those. A '#' after a blank starts a note that
// runs to the end of the line; a UTF-8 byte-order mark at the start is skipped. Pure: no I/O.
struct ParsedSettings {
    std::vector<Setting> settings;
    std::vector<std::string> warnings;
};
ParsedSettings parseSettings(std::string_view text, std::string_view fileName);

// `options` with each setting the command line did not give taken from the file (a
// later line over an earlier one).
void applySettings(Options& options, const ParsedSettings& parsed);

// `text` with the settings in `changed` set: each one's last line rewritten in place
// (its note after '#' kept), the others appended; comments, unknown and bad lines kept
// as they were, and each line's ending ("\n" or "\r\n"). A new file starts with a line
// saying what it is, and its lines end in `newFileEnding`.
std::string updatedSettingsText(std::string_view text, const std::vector<Setting>& changed,
                                std::string_view newFileEnding = "\n");

// The settings file as this run found it.
struct SettingsFile {
    std::string path;          // "" when there is nowhere to keep settings
    std::string text;          // its contents; empty when it does not exist
    ParsedSettings parsed;
    std::vector<std::string> warnings;  // reading problems and bad lines, one line each
    bool unreadable = false;   // there, but not read: it is never written over
};
// Reads the file at `path` ("" gives an empty file); a missing file is no warning. Only
// an ordinary file is read: anything else (a FIFO, a device), or one over 64 KiB, is a
// warning and is ignored whole (and never written over), and is never waited on.
SettingsFile loadSettings(const std::string& path);

// What the player switched while playing, compared with how the run began: each change
// is written to the file, atomically, its folder made if need be. The file is read again
// under the settings lock and only these changes are made to it, so the lines another
// run or the player wrote meanwhile stay. Nothing changed, nothing written. A read-only
// file is left as it is. "" on success, else a one-line message naming the file.
std::string saveSettingsChanges(const SettingsFile& file, const Options& atStart, bool fullscreenAtEnd,
                                bool stickMarkerAtEnd, bool aimMarkerAtEnd = true, bool cardSeen = false);
