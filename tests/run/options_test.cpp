/*
 * Feeds command lines to the option parser and checks the options it fills in or the error text it
 * returns. Nearly every test passes a braced argument list through one small helper; the last uses
 * the argc and argv form instead. Accepted lines are checked by their error being empty before
 * their options are compared, while refused lines are rows of one table, each with a piece of text
 * its message must contain. The boundary values that the accepting tests use sit right beside
 * values the table refuses, so a change to a range usually touches both places.
 */
#include "run/options.h"

#include <gtest/gtest.h>

namespace {

// Takes the arguments without a program name. The views point at string literals, so they stay
// valid after the temporary vector is gone.
ParsedOptions parse(std::vector<std::string_view> args) { return parseOptions(args); }

TEST(Options, Defaults) {
    const ParsedOptions p = parse({});
    // Stops the test here on an error, so a failed parse shows its message instead of a run of
    // wrong option values.
    ASSERT_EQ(p.error, "");
    const Options& o = p.options;
    EXPECT_FALSE(o.headless);
    EXPECT_FALSE(o.help);
    // Seed and frames are optionals because zero is a real value for them: "--frames 0" must
    // differ from no --frames at all.
    EXPECT_FALSE(o.seed.has_value());
    EXPECT_FALSE(o.frames.has_value());
    EXPECT_FALSE(o.noMouse);
    EXPECT_EQ(o.scriptPath, "");
    EXPECT_EQ(o.dumpStatePath, "");
    EXPECT_EQ(o.scale, 0);  // the window picks the largest size that fits
    EXPECT_EQ(o.fps, 30);
    EXPECT_EQ(o.mouseSensitivityX, 1.0);
    // The default differs per axis, 0.3125 being 5/16 of the horizontal 1.0. A single number on
    // the command line sets both axes alike, so this default can only be written as a pair.
    EXPECT_EQ(o.mouseSensitivityY, 0.3125);
    EXPECT_TRUE(o.stickMarker);
    EXPECT_TRUE(o.gamepad);
    EXPECT_FALSE(o.noSettings);
    // Defaults do not count as given; only what the command line itself sets is recorded.
    EXPECT_TRUE(o.given.empty());
    EXPECT_FALSE(o.fullscreen);
}

TEST(Options, ReadsEveryHeadlessOption) {
    // Mixes the two ways of passing a value, as the next argument and after an equals sign. The
    // seed also shows that a negative number is read as a value, not as an option.
    const ParsedOptions p = parse({"--headless", "--seed", "-12.75", "--script=in.txt", "--frames", "0", "--no-mouse",
                                   "--dump-state", "s.json", "--dump-world=w.json", "--screenshot", "-odd.png"});
    ASSERT_EQ(p.error, "");
    const Options& o = p.options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.seed.value(), -12.75);
    EXPECT_EQ(o.scriptPath, "in.txt");
    EXPECT_EQ(o.frames.value(), 0);
    EXPECT_TRUE(o.noMouse);
    EXPECT_EQ(o.dumpStatePath, "s.json");
    EXPECT_EQ(o.dumpWorldPath, "w.json");
    // A value is taken as it stands, even when it starts with a dash.
    EXPECT_EQ(o.screenshotPath, "-odd.png");
}

TEST(Options, ReadsEveryWindowOption) {
    // Values at the edge of what is accepted: scale 17, fps -1 and frames 2147483648 (2^31) are
    // refused further down. A seed of 1e300 still fits a double, while 1e999 overflows and is
    // refused.
    const ParsedOptions p = parse({"--scale", "16", "--fullscreen", "--fps", "0", "--mouse-sensitivity", "0.25",
                                   "--record", "r.rec", "--frames", "2147483647", "--seed", "1e300"});
    ASSERT_EQ(p.error, "");
    const Options& o = p.options;
    EXPECT_EQ(o.scale, 16);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.fps, 0);
    EXPECT_EQ(o.mouseSensitivityX, 0.25);
    EXPECT_EQ(o.mouseSensitivityY, 0.25);
    EXPECT_EQ(o.recordPath, "r.rec");
    EXPECT_EQ(o.frames.value(), 2147483647);
    EXPECT_EQ(o.seed.value(), 1e300);
    // The opposite ends of the fps and scale ranges need a command line of their own, since giving
    // an option twice is an error.
    EXPECT_EQ(parse({"--replay=x.rec", "--fps", "1000", "--scale", "1"}).options.replayPath, "x.rec");
}

TEST(Options, ScaleAutoOnTheCommandLineAsInTheSettings) {
    const ParsedOptions p = parse({"--scale", "auto"});
    ASSERT_EQ(p.error, "");
    // Zero stands for automatic inside the options only; typing "--scale 0" is an error.
    EXPECT_EQ(p.options.scale, 0);
    // The word is matched with its exact case, and the message offers both accepted forms.
    EXPECT_NE(parse({"--scale", "Auto"}).error.find("1 to 16 or auto"), std::string::npos);
}

TEST(Options, SensitivityPerAxisAndTheSettingsTheCommandLineGave) {
    const ParsedOptions p = parse({"--mouse-sensitivity", "2,0.5", "--windowed", "--stick-marker=off", "--gamepad",
                                   "off", "--gamepad-dead-zone", "0", "--no-settings", "--fps", "60"});
    ASSERT_EQ(p.error, "");
    const Options& o = p.options;
    EXPECT_EQ(o.mouseSensitivityX, 2.0);
    EXPECT_EQ(o.mouseSensitivityY, 0.5);
    // False is also the default, so the trace --windowed leaves is the "fullscreen" entry in the
    // given set below.
    EXPECT_FALSE(o.fullscreen);
    EXPECT_FALSE(o.stickMarker);
    EXPECT_FALSE(o.gamepad);
    EXPECT_EQ(o.gamepadDeadZone, 0.0);
    EXPECT_TRUE(o.noSettings);
    // Holds setting names, not option names: seven options were passed but six names appear, with
    // --windowed recorded as "fullscreen" and --no-settings left out. The set is sorted, so the
    // order on the command line does not matter.
    EXPECT_EQ(o.given, (std::set<std::string, std::less<>>{"fps", "fullscreen", "gamepad", "gamepad-dead-zone",
                                                            "mouse-sensitivity", "stick-marker"}));
    // Options that are no settings are not among them.
    EXPECT_TRUE(parse({"--record", "r.txt", "--seed", "3"}).options.given.empty());
}

TEST(Options, HelpWinsOverEverythingElse) {
    // One bad argument stands before --help and one after it, so help must win wherever it appears
    // and clear both errors.
    const ParsedOptions p = parse({"--frames", "-3", "--help", "--bogus"});
    EXPECT_EQ(p.error, "");
    EXPECT_TRUE(p.options.help);
}

TEST(Options, HelpListsEveryOptionWithItsDefault) {
    const std::string text = usageText("caveflyer");
    for (const char* name : {"--headless", "--seed", "--script", "--frames", "--no-mouse", "--dump-state",
                             "--dump-world", "--screenshot", "--scale", "--fullscreen", "--fps",
                             "--mouse-sensitivity", "--record", "--replay", "--help"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    // Must agree with the fps value in the Defaults test; the scale default is described in words,
    // as its stored zero would mean nothing to a reader.
    EXPECT_NE(text.find("(default: 30)"), std::string::npos);
    EXPECT_NE(text.find("largest that fits the desktop"), std::string::npos);
}

TEST(Options, BadCommandLinesNameTheOption) {
    // Each row pairs a command line with text its error must contain. A bare option name leaves
    // the wording free, while longer text pins it. Rows cover unknown or malformed arguments,
    // values out of range, repeats, and options that conflict, such as window options with
    // --headless or one file used twice. For sensitivity, 1e-7 is positive but below 2^-21, about
    // 4.8e-7, so it is refused.
    const struct {
        std::vector<std::string_view> args;
        const char* says;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--bogus=3"}, "--bogus"},
        {{"stray"}, "stray"},
        {{"-x"}, "-x"},
        {{"--seed"}, "--seed: missing value"},
        {{"--seed", "abc"}, "--seed"},
        {{"--seed", "nan"}, "--seed"},
        {{"--seed", "inf"}, "--seed"},
        {{"--seed", "-inf"}, "--seed"},
        {{"--seed", "1e999"}, "--seed"},
        {{"--seed", "5x"}, "--seed"},
        {{"--seed", ""}, "--seed"},
        {{"--seed", "+-1"}, "--seed"},
        {{"--frames", "-1"}, "--frames"},
        {{"--frames", "2147483648"}, "--frames"},
        {{"--frames", "1.5"}, "--frames"},
        {{"--frames", " 5"}, "--frames"},
        {{"--frames="}, "--frames"},
        {{"--scale", "0"}, "--scale"},
        {{"--scale", "17"}, "--scale"},
        {{"--fps", "-1"}, "--fps"},
        {{"--fps", "1001"}, "--fps"},
        {{"--mouse-sensitivity", "0"}, "--mouse-sensitivity"},
        {{"--mouse-sensitivity", "-1"}, "--mouse-sensitivity"},
        {{"--mouse-sensitivity", "inf"}, "--mouse-sensitivity"},
        {{"--mouse-sensitivity", "nan"}, "--mouse-sensitivity"},
        {{"--mouse-sensitivity", "1,"}, "--mouse-sensitivity"},
        {{"--mouse-sensitivity", ",1"}, "--mouse-sensitivity"},
        {{"--mouse-sensitivity", "1,0"}, "--mouse-sensitivity"},
        {{"--mouse-sensitivity", "1,2,3"}, "--mouse-sensitivity"},
        {{"--mouse-sensitivity", "1;2"}, "--mouse-sensitivity"},
        {{"--mouse-sensitivity", "1e-7"}, "--mouse-sensitivity: expected X or X,Y, numbers from 2^-21"},
        {{"--mouse-sensitivity", "1,1e-320"}, "--mouse-sensitivity"},
        {{"--mouse-sensitivity", "1000.5"}, "--mouse-sensitivity"},
        {{"--stick-marker", "yes"}, "--stick-marker: expected on or off"},
        {{"--gamepad", ""}, "--gamepad"},
        {{"--gamepad-dead-zone", "0.95"}, "--gamepad-dead-zone"},
        {{"--gamepad-dead-zone", "-0.1"}, "--gamepad-dead-zone"},
        {{"--fullscreen", "--windowed"}, "cannot be combined"},
        {{"--headless", "--no-settings"}, "--no-settings"},
        {{"--headless", "--stick-marker", "on"}, "--stick-marker"},
        {{"--screenshot", ""}, "--screenshot"},
        {{"--dump-state"}, "--dump-state: missing value"},
        {{"--no-mouse=yes"}, "--no-mouse takes no value"},
        {{"--frames", "1", "--frames", "2"}, "--frames given twice"},
        {{"--frames=1", "--frames", "1"}, "--frames given twice"},
        {{"--headless", "--fps", "30"}, "--fps"},
        {{"--headless", "--scale", "2"}, "--scale"},
        {{"--headless", "--fullscreen"}, "--fullscreen"},
        {{"--headless", "--mouse-sensitivity", "2"}, "--mouse-sensitivity"},
        {{"--headless", "--record", "r"}, "--record"},
        {{"--headless", "--replay", "r"}, "--replay"},
        {{"--dump-state", "a.json", "--dump-world", "a.json"}, "same file"},
        {{"--screenshot", "in.txt", "--script", "in.txt"}, "same file"},
        {{"--replay", "a", "--script", "b"}, "--replay"},
    };
    for (const auto& c : cases) {
        const ParsedOptions p = parse(c.args);
        std::string shown;
        for (auto a : c.args) shown += std::string(a) + " ";
        // A line that is wrongly accepted fails here too, because an empty error contains none of
        // the texts. EXPECT lets the remaining rows run, and the joined arguments show which one
        // failed.
        EXPECT_NE(p.error.find(c.says), std::string::npos) << shown << "-> '" << p.error << "'";
    }
}

TEST(Options, ArgvFormSkipsTheProgramName) {
    const char* argv[] = {"caveflyer", "--headless", "--frames", "9"};
    // The count of 4 includes the program name. Were it not skipped, "caveflyer" would be refused
    // as a stray word.
    const ParsedOptions p = parseOptions(4, argv);
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(p.options.frames.value(), 9);
}

}  // namespace
