// --help on Linux names the settings file by the XDG rule and the signals that stop a run,
// and none of Windows' names for them.
#include <gtest/gtest.h>

#include <string>

#include "run/options.h"

namespace {

TEST(HelpText, NamesThisSystemsSettingsPlaceAndStopRequests) {
    const std::string help = usageText("caveflyer");
    for (const char* said : {"$XDG_CONFIG_HOME/caveflyer/settings", "~/.config/caveflyer/settings",
                             "SIGHUP, SIGINT, SIGQUIT and SIGTERM", "143 SIGTERM"})
        EXPECT_NE(help.find(said), std::string::npos) << said;
    for (const char* unsaid : {"%APPDATA%", "Ctrl+Break"}) EXPECT_EQ(help.find(unsaid), std::string::npos) << unsaid;
}

}  // namespace
