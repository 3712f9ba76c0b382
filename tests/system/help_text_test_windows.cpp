// --help on Windows names the settings file where Windows keeps it and what Ctrl+C and
// Ctrl+Break do in a console, and none of the POSIX names for them.
#include <gtest/gtest.h>

#include <string>

#include "run/options.h"

namespace {

TEST(HelpText, NamesThisSystemsSettingsPlaceAndStopRequests) {
    std::string help = usageText("caveflyer");
    for (char& c : help)
        if (c == '\n') c = ' ';
    for (const char* said : {"%APPDATA%\\caveflyer\\settings", "Ctrl+C and Ctrl+Break", "130 when Ctrl+C"})
        EXPECT_NE(help.find(said), std::string::npos) << said;
    for (const char* unsaid : {"XDG_CONFIG_HOME", ".config", "SIGHUP", "SIGTERM"})
        EXPECT_EQ(help.find(unsaid), std::string::npos) << unsaid;
}

}  // namespace
