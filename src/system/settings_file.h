// Where the settings file lives on each system, and what guards it while it is brought
// up to date (posix/settings_file.cpp, windows/settings_file.cpp).
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// POSIX: $XDG_CONFIG_HOME/caveflyer/settings, else ~/.config/caveflyer/settings (see
// settingsPathFor). Windows: %APPDATA%\caveflyer\settings. "" when the environment
// names no such folder.
std::string defaultSettingsPath();
// That place as --help names it: "$XDG_CONFIG_HOME/caveflyer/settings (else
// ~/.config/caveflyer/settings)", "%APPDATA%\caveflyer\settings".
std::string_view settingsPlaceHelp();

// Where the file lives on POSIX: $XDG_CONFIG_HOME/caveflyer/settings, else (or when that
// is not an absolute path) $HOME/.config/caveflyer/settings; "" when neither is set. Pure.
// defaultSettingsPath() gives each system's place.
std::string settingsPathFor(const char* xdgConfigHome, const char* home);

// How the lines of a settings file the game makes end: "\n" on POSIX, "\r\n" on Windows,
// as its own editors write them. A file that is there keeps its own.
std::string_view newSettingsLineEnding();

// Held while a run re-reads the file and writes its changes, so that two runs saving at
// once each keep the other's lines. The lock is on a file beside the settings, NAME.lock,
// which its holder removes when done, so no run leaves it behind; a run that waited for
// it and then finds it gone from its name tries again with the file the name has now.
// Any number of processes on one machine agree on it. A holder that dies lets go at once
// (leaving the file, which the next holder removes).
class SettingsLock {
public:
    explicit SettingsLock(const std::string& settingsPath);
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    // "" once held, else a one-line message naming the lock file. It waits for another
    // holder about a second at most: a game that is closing must not hang on it.
    const std::string& error() const { return error_; }

private:
    // Held by another run: asked again every retryWait, lastTry times at the most.
    static constexpr int lastTry = 50;
    static constexpr std::chrono::milliseconds retryWait{20};
    std::string error_;
    std::string lockPath_;
    intptr_t handle_ = -1;
};

// The file is there and marked read-only (no write permission for anyone; the read-only
// attribute): the player keeps it as it is, so it is never replaced.
bool isReadOnlyFile(const std::string& path);

// Makes the folder that holds `file`, and every folder above it that is missing: "" or
// a one-line message naming the folder.
std::string makeFolderFor(const std::string& file);
