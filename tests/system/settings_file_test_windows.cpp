// The settings file on a Windows disk: one the game makes has Windows' line endings, as
// Notepad and every other editor there write them; one the player made keeps its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/program_run.h"
#include "run/settings.h"

namespace {

namespace fs = std::filesystem;

class WindowsSettings : public testrun::ProgramTest {
protected:
    WindowsSettings() : ProgramTest("winsettings") {}
};

TEST_F(WindowsSettings, ANewFileHasWindowsLineEndingsAndAFileThereKeepsItsOwn) {
    const fs::path made = dir / "made" / "caveflyer" / "settings";
    Options start;
    ASSERT_EQ(saveSettingsChanges(loadSettings(made.string()), start, true, start.stickMarker), "");
    const std::string text = testrun::readFile(made);
    ASSERT_NE(text.find('\n'), std::string::npos) << text;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << "a bare line feed in: " << text;

    const fs::path kept = dir / "settings";
    testrun::writeFile(kept, "fps = 45\n");
    ASSERT_EQ(saveSettingsChanges(loadSettings(kept.string()), start, true, start.stickMarker), "");
    EXPECT_EQ(testrun::readFile(kept), "fps = 45\nfullscreen = on\n");
}

}  // namespace
