#include "system/settings_file.h"

std::string settingsPathFor(const char* xdgConfigHome, const char* home) {
    // The XDG rule in POSIX's own terms, whichever system builds it, so the rule is tested
    // everywhere (the Windows program takes %APPDATA% instead).
    auto joined = [](std::string dir, const char* rest) {
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir + (dir == "/" ? "" : "/") + rest;
    };
    if (xdgConfigHome && xdgConfigHome[0] == '/') return joined(xdgConfigHome, "caveflyer/settings");
    if (home && *home) return joined(home, ".config/caveflyer/settings");
    return "";
}
