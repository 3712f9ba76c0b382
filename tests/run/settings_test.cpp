// The settings file: its lines read with the command line's rules, the command line over
// it, bad lines warned about by FILE:LINE, the player's changes written back in place.
#include "run/settings.h"
#include "system/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/program_run.h"

namespace {

namespace fs = std::filesystem;

// Checks the settings text from parsing to saving. parseSettings turns text into settings with
// line numbers plus warnings, and applySettings puts the settings on an Options value, giving way
// to what the command line set there. The other way, updatedSettingsText takes the old text and a
// list of changes and returns the new text. The last tests do the same on disk, where
// saveSettingsChanges works from the SettingsFile that loadSettings returned. Each test builds its
// own values, so none depends on the order they run in.
TEST(Settings, GoodLinesSetTheWindowsOptions) {
    const ParsedSettings p = parseSettings(
        "# mine\n"
        "scale = 3\n"
        "fullscreen=on\n"
        "  fps =  60  \r\n"
        "\n"
        "mouse-sensitivity = 0.5,0.25\n"
        "stick-marker = off\n"
        "gamepad = off\n"
        "gamepad-dead-zone = 0.3\n",
        "settings");
    // The message after << is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
    Options o;
    applySettings(o, p);
    EXPECT_EQ(o.scale, 3);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.fps, 60);
    EXPECT_EQ(o.mouseSensitivityX, 0.5);
    EXPECT_EQ(o.mouseSensitivityY, 0.25);
    EXPECT_FALSE(o.stickMarker);
    EXPECT_FALSE(o.gamepad);
    // An exact comparison: 0.3 has no exact binary form, so the parser must round to the same
    // double as the compiler does for the literal.
    EXPECT_EQ(o.gamepadDeadZone, 0.3);
    EXPECT_EQ(p.settings[1].line, 3);
}

TEST(Settings, BadLinesWarnByFileAndLineAndKeepTheDefault) {
    // `says` need only occur somewhere in the warning. The value 1e-320 is above zero but far
    // below 2^-21, so a plain test for a positive number would let it through. The last two rows
    // show that command line spelling, and an option such as headless, do not make a setting.
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"scale 3", "expected 'name = value'"},
        {"scale = 0", "scale"},
        {"scale = big", "scale"},
        {"fps = -1", "fps"},
        {"fullscreen = yes", "fullscreen: expected on or off"},
        {"mouse-sensitivity = 0", "mouse-sensitivity"},
        {"mouse-sensitivity = 1e-320", "mouse-sensitivity: expected X or X,Y, numbers from 2^-21"},
        {"stick-marker =", "stick-marker"},
        {"volume = 11", "unknown setting 'volume'"},
        {"= on", "expected 'name = value'"},
        {"--fps = 30", "unknown setting"},
        {"headless = on", "unknown setting"},
    };
    for (const auto& c : cases) {
        const ParsedSettings p = parseSettings(std::string("fps = 50\n") + c.line + "\n", "/home/p/settings");
        // Must stop the test on failure, since warnings[0] is read next.
        ASSERT_EQ(p.warnings.size(), 1u) << c.line;
        const std::string& w = p.warnings[0];
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(w.rfind("/home/p/settings:2: ", 0), 0u) << w;
        EXPECT_NE(w.find(c.says), std::string::npos) << w;
        EXPECT_EQ(w.find('\n'), std::string::npos) << w;
        Options o;
        applySettings(o, p);
        EXPECT_EQ(o.fps, 50) << "the good line still counts: " << c.line;
        // These three are the defaults of Options: scale 0, windowed, marker shown.
        EXPECT_EQ(o.scale, 0) << c.line;
        EXPECT_FALSE(o.fullscreen) << c.line;
        EXPECT_TRUE(o.stickMarker) << c.line;
    }
    // Control characters in a line are shown escaped, on one line.
    const ParsedSettings odd = parseSettings("fps = 3\x1b[2J\n", "s");
    ASSERT_EQ(odd.warnings.size(), 1u);
    // ESC followed by [2J clears a terminal's screen, so the raw byte must not reach the message.
    EXPECT_EQ(odd.warnings[0].find('\x1b'), std::string::npos) << odd.warnings[0];
}

TEST(Settings, ANoteAfterAValueIsNoPartOfIt) {
    // The README's own settings block, as the player copies it.
    const ParsedSettings readme = parseSettings(
        "    scale = 3                  # 1..16, or auto: the largest that fits\n"
        "    fullscreen = off\n"
        "    fps = 30\n"
        "    mouse-sensitivity = 1,0.3125\n"
        "    stick-marker = on\n"
        "    gamepad = on\n"
        "    gamepad-dead-zone = 0.12\n",
        "s");
    EXPECT_TRUE(readme.warnings.empty()) << readme.warnings[0];
    Options o;
    applySettings(o, readme);
    EXPECT_EQ(o.scale, 3);
    EXPECT_EQ(o.fps, 30);
    EXPECT_EQ(o.mouseSensitivityY, 0.3125);

    // A # starts a note only after a blank, space or tab. "fps = 45# no blank" therefore has the
    // whole rest as its value, which is no number, and "fps = # nothing" is left with an empty
    // value. The first such # ends the value, so later ones and a trailing \r belong to the note.
    const struct {
        const char* line;
        const char* value;  // nullptr: the line is bad
    } cases[] = {
        {"scale = auto # the largest", "auto"}, {"fps = 45\t# tab before", "45"}, {"fps = 45 #", "45"},
        {"fps = # nothing", nullptr},           {"fps =# nothing", nullptr},      {"fps = 45# no blank", nullptr},
        {"fps = 45 # a # b\r", "45"},
    };
    for (const auto& c : cases) {
        const ParsedSettings p = parseSettings(std::string(c.line) + "\n", "s");
        // A bad line has no value to compare, and comparing a std::string with a null pointer is
        // undefined, so the loop moves on here.
        if (!c.value) {
            EXPECT_EQ(p.warnings.size(), 1u) << c.line;
            continue;
        }
        ASSERT_EQ(p.settings.size(), 1u) << c.line;
        EXPECT_EQ(p.settings[0].value, c.value) << c.line;
    }
}

TEST(Settings, AByteOrderMarkAtTheStartIsNoPartOfTheFirstName) {
    // As Notepad and PowerShell write UTF-8.
    const ParsedSettings p = parseSettings("\xEF\xBB\xBFscale = 3\r\nfps = 20\r\n", "s");
    EXPECT_TRUE(p.warnings.empty()) << p.warnings[0];
    Options o;
    applySettings(o, p);
    // With the three mark bytes left on, the name would not match scale and the value would stay
    // at the default 0.
    EXPECT_EQ(o.scale, 3);
    // Only at the start: anywhere else it is part of the name, and named in the warning.
    const ParsedSettings later = parseSettings("fps = 20\n\xEF\xBB\xBFscale = 3\n", "s");
    ASSERT_EQ(later.warnings.size(), 1u);
    EXPECT_NE(later.warnings[0].find("unknown setting"), std::string::npos) << later.warnings[0];
    // Brought up to date, the file keeps its mark before its first line, and its first
    // line is found as the setting it is.
    EXPECT_EQ(updatedSettingsText("\xEF\xBB\xBF" "fullscreen = off\r\n", {{"fullscreen", "on", 0}}),
              "\xEF\xBB\xBF" "fullscreen = on\r\n");
}

TEST(Settings, TheViewScaleIsASettingOnTheDesktopToo) {
    const ParsedSettings p = parseSettings("view-scale = 3\n", "s");
    EXPECT_TRUE(p.warnings.empty()) << p.warnings[0];
    Options o;
    applySettings(o, p);
    EXPECT_EQ(o.viewScale, 3);
    EXPECT_EQ(parseSettings("view-scale = 5\n", "s").warnings.size(), 1u);
    // The command line wins over it, as over every setting.
    ParsedOptions given = parseOptions({"--view-scale", "2"});
    // The file asks for 3 and the command line for 2. The file is applied second and must still
    // leave the 2 alone.
    applySettings(given.options, p);
    EXPECT_EQ(given.options.viewScale, 2);
}

TEST(Settings, ManyBadLinesGiveAFewWarningsAndACount) {
    std::string text;
    for (int i = 0; i < 32000; ++i) text += "x\n";
    text += "fps = 12\n";
    const ParsedSettings p = parseSettings(text, "s");
    // Five warnings in full and one line that counts the rest: 32000 - 5 = 31995.
    ASSERT_EQ(p.warnings.size(), 6u);
    EXPECT_EQ(p.warnings[0].rfind("s:1: ", 0), 0u) << p.warnings[0];
    EXPECT_EQ(p.warnings[4].rfind("s:5: ", 0), 0u) << p.warnings[4];
    // The count line carries the number of the first bad line it stands for, here 6.
    EXPECT_EQ(p.warnings[5], "s:6: 31995 more bad lines not shown, each keeping its default");
    EXPECT_EQ(parseSettings("x\nx\nx\nx\nx\n\nx\n", "s").warnings.back(), "s:7: 1 more bad line not shown, each keeping its default");
    Options o;
    applySettings(o, p);
    EXPECT_EQ(o.fps, 12) << "a good line after them still counts";
    // Exactly the shown number gives no count line.
    EXPECT_EQ(parseSettings("x\nx\nx\nx\nx\n", "s").warnings.size(), 5u);
}

TEST(Settings, BytesThatAreNoTextAreEscapedInWarnings) {
    // The literal is split after \x9b because a hex escape takes in all hex digits that follow,
    // and the 2 of "2J" is one.
    const ParsedSettings p = parseSettings("fps = \xff\xfe\x9b" "2J\nnom\xc3\xa9 = 1\nfps = \xc2\x9b\n", "s");
    ASSERT_EQ(p.warnings.size(), 3u);
    // These bytes form no valid UTF-8, so each is written out as \xNN, while the plain "2J" after
    // them stays.
    EXPECT_NE(p.warnings[0].find("'\\xff\\xfe\\x9b2J'"), std::string::npos) << p.warnings[0];
    // UTF-8 text shows as it is; a C1 control, though well-formed, does not.
    EXPECT_NE(p.warnings[1].find("'nom\xc3\xa9'"), std::string::npos) << p.warnings[1];
    // The bytes c2 9b encode U+009B, which some terminals take as the start of a control sequence,
    // like ESC [.
    EXPECT_NE(p.warnings[2].find("'\\xc2\\x9b'"), std::string::npos) << p.warnings[2];
    for (const std::string& w : p.warnings)
        for (const char raw : {'\xff', '\xfe', '\x9b'}) EXPECT_EQ(w.find(raw), std::string::npos) << w;
}

TEST(Settings, ARewrittenLineKeepsItsEndingAndItsNote) {
    // Only the value changes in a line that is there; the blanks before its note stay. A missing
    // setting is added at the end, after an unfinished last line has been given an ending. In the
    // mixed third case the added line ends in \n like the first line, not \r\n like the one before
    // it. With no ending in the text and none passed in, \n is used.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"# mine\r\nfullscreen = off  # Alt+Enter\r\nfps = 45\r\n",
         "# mine\r\nfullscreen = on  # Alt+Enter\r\nfps = 45\r\nstick-marker = off\r\n"},
        {"fps = 45\r\nscale = 2", "fps = 45\r\nscale = 2\r\nfullscreen = on\r\nstick-marker = off\r\n"},
        {"fps = 45\nfullscreen = off\r\n", "fps = 45\nfullscreen = on\r\nstick-marker = off\n"},
        {"fullscreen = off", "fullscreen = on\nstick-marker = off\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updatedSettingsText(c.before, {{"fullscreen", "on", 0}, {"stick-marker", "off", 0}}), c.after)
            << c.before;
}

TEST(Settings, ANewFileEndsItsLinesAsTheSystemDoesAndAFileThereKeepsItsOwn) {
    // The 0 stands where a parsed setting has its line number; a change made by the player comes
    // from no line.
    const std::vector<Setting> on = {{"fullscreen", "on", 0}};
    // Only an empty text gets the heading line, and the ending passed in is used for both lines.
    EXPECT_EQ(updatedSettingsText("", on, "\r\n"),
              "# caveflyer settings: name = value, one a line (see caveflyer --help)\r\nfullscreen = on\r\n");
    EXPECT_EQ(updatedSettingsText("", on, "\n"),
              "# caveflyer settings: name = value, one a line (see caveflyer --help)\nfullscreen = on\n");
    // The ending passed in gives way to the one already in the text, so a file carried between
    // systems does not end up mixed.
    EXPECT_EQ(updatedSettingsText("fps = 45\n", on, "\r\n"), "fps = 45\nfullscreen = on\n");
    EXPECT_EQ(updatedSettingsText("fps = 45\r\n", on, "\n"), "fps = 45\r\nfullscreen = on\r\n");
    // One line and no ending to follow: the system's.
    EXPECT_EQ(updatedSettingsText("fps = 45", on, "\r\n"), "fps = 45\r\nfullscreen = on\r\n");
}

TEST(Settings, TheCommandLineWins) {
    const ParsedSettings file = parseSettings("fps = 60\nfullscreen = on\nstick-marker = off\nscale = 2\n", "s");
    const ParsedOptions cli = parseOptions(std::vector<std::string_view>{"--fps", "20", "--windowed"});
    ASSERT_EQ(cli.error, "");
    Options o = cli.options;
    applySettings(o, file);
    EXPECT_EQ(o.fps, 20);
    // Windowed is also the default, so comparing with defaults could not tell that --windowed was
    // given. The parsed Options must remember which options were on the command line, or the
    // file's "fullscreen = on" would win.
    EXPECT_FALSE(o.fullscreen);
    EXPECT_FALSE(o.stickMarker);  // not on the command line: the file's
    EXPECT_EQ(o.scale, 2);
}

TEST(Settings, ChangesAreWrittenInPlaceAndReadBackTheSame) {
    const std::string before = "# my pad\nfullscreen = off\nfps = 45\nbogus line\nfullscreen = on\n";
    // Both fullscreen lines are rewritten, so the result is off whichever of them counts on
    // reading. The bogus line is kept as the player left it.
    const std::string after = updatedSettingsText(before, {{"fullscreen", "off", 0}, {"stick-marker", "off", 0}});
    EXPECT_EQ(after, "# my pad\nfullscreen = off\nfps = 45\nbogus line\nfullscreen = off\nstick-marker = off\n");
    Options o;
    applySettings(o, parseSettings(after, "s"));
    EXPECT_FALSE(o.fullscreen);
    EXPECT_FALSE(o.stickMarker);
    EXPECT_EQ(o.fps, 45);

    // Every setting written from an Options value reads back as that value.
    Options odd;
    odd.scale = 0;
    odd.fps = 0;
    odd.mouseSensitivityX = 0.1;
    // Neither 0.1 nor 1/3 is exact in binary, so settingText must write enough digits (17
    // significant ones always do) to read back the same double.
    odd.mouseSensitivityY = 1.0 / 3.0;
    odd.gamepadDeadZone = 0.9;
    odd.fullscreen = true;
    std::vector<Setting> all;
    // Going through settingNames() means a newly added setting is also checked here for text that
    // parses without a warning.
    for (std::string_view name : settingNames()) all.push_back({std::string(name), settingText(odd, name), 0});
    const std::string fresh = updatedSettingsText("", all);
    EXPECT_EQ(fresh.rfind("# caveflyer settings", 0), 0u) << fresh;
    const ParsedSettings back = parseSettings(fresh, "s");
    EXPECT_TRUE(back.warnings.empty()) << fresh;
    Options read;
    // Set away from the default so that the 0 below must come from the text. A file's "scale = 0"
    // is refused, so settingText has to write this value in another form that the parser takes.
    read.scale = 5;
    applySettings(read, back);
    EXPECT_EQ(read.scale, 0);
    EXPECT_EQ(read.fps, 0);
    EXPECT_EQ(read.mouseSensitivityX, 0.1);
    EXPECT_EQ(read.mouseSensitivityY, 1.0 / 3.0);
    EXPECT_EQ(read.gamepadDeadZone, 0.9);
    EXPECT_TRUE(read.fullscreen);
}

TEST(Settings, TheFileLivesInTheXdgConfigFolder) {
    EXPECT_EQ(settingsPathFor("/x/cfg", "/home/p"), "/x/cfg/caveflyer/settings");
    EXPECT_EQ(settingsPathFor("", "/home/p"), "/home/p/.config/caveflyer/settings");
    EXPECT_EQ(settingsPathFor(nullptr, "/home/p"), "/home/p/.config/caveflyer/settings");
    // An unset, empty or relative config folder falls back to .config under the home folder; only
    // an absolute one is used.
    EXPECT_EQ(settingsPathFor("relative/cfg", "/home/p"), "/home/p/.config/caveflyer/settings");
    // With no home folder either there is no place for the file, and the path is empty.
    EXPECT_EQ(settingsPathFor(nullptr, nullptr), "");
}

class SettingsFiles : public testrun::ProgramTest {
protected:
    SettingsFiles() : ProgramTest("settings") {}
};

TEST_F(SettingsFiles, SavingMakesTheFolderAndNothingChangedWritesNothing) {
    const std::string path = (dir / "cfg" / "caveflyer" / "settings").string();
    const SettingsFile none = loadSettings(path);
    EXPECT_TRUE(none.warnings.empty());
    Options start;
    // The last two arguments are the fullscreen and stick marker states now. False and true equal
    // those in `start`, so there is nothing to save; an empty return means no failure.
    EXPECT_EQ(saveSettingsChanges(none, start, false, true), "");
    EXPECT_FALSE(fs::exists(path)) << "no change, no file";
    // Both states now differ from `start`, and neither cfg nor caveflyer exists yet, so saving has
    // to make both folders.
    EXPECT_EQ(saveSettingsChanges(none, start, true, false), "");
    const SettingsFile saved = loadSettings(path);
    Options o;
    applySettings(o, saved.parsed);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_FALSE(o.stickMarker);
    EXPECT_EQ(listing(), std::vector<std::string>{"cfg"});
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "cfg" / "caveflyer")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"settings"}) << "no temporary or lock left";
}

TEST_F(SettingsFiles, AnUnwritableFolderIsAOneLineMessageNotAFailure) {
    // A plain file stands where a folder is needed, so the folders below it cannot be made.
    testrun::writeFile(dir / "plain", "a file where the folder should be");
    const SettingsFile file = loadSettings((dir / "plain" / "caveflyer" / "settings").string());
    // A settings file that is not there is normal and gives no warning; the trouble shows only on
    // saving.
    EXPECT_TRUE(file.warnings.empty());
    const std::string failure = saveSettingsChanges(file, Options{}, true, true);
    EXPECT_NE(failure, "");
    EXPECT_NE(failure.find("plain"), std::string::npos) << failure;
    EXPECT_EQ(failure.find('\n'), std::string::npos) << failure;
}

TEST_F(SettingsFiles, AFileThatCannotBeReadIsNeverWrittenOver) {
    fs::create_directories(dir / "caveflyer" / "settings");  // a folder in the file's place
    const SettingsFile file = loadSettings((dir / "caveflyer" / "settings").string());
    ASSERT_EQ(file.warnings.size(), 1u);
    EXPECT_NE(file.warnings[0].find("the whole file is ignored"), std::string::npos) << file.warnings[0];
    // Fullscreen differs from its default, so there is a change to write, and the message tells
    // that it was not written.
    EXPECT_NE(saveSettingsChanges(file, Options{}, true, true), "");
    EXPECT_TRUE(fs::is_directory(dir / "caveflyer" / "settings"));
}

}  // namespace
