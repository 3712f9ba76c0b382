// The real program, run headless as a user would run it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/json_reader.h"
#include "../support/png_reader.h"
#include "../support/program_run.h"

namespace fs = std::filesystem;

namespace {

using testrun::Outcome;
using testrun::readFile;
using testrun::writeFile;

// The tests here share one pattern: run() starts the program with an argument list and hands back
// its status, out and err, relative names in the arguments land in dir, and listing() gives the
// names found there. Expected listings are written in byte order, because the vectors are compared
// entry by entry.
class Cli : public testrun::ProgramTest {
protected:
    Cli() : ProgramTest("cli") {}
};

TEST_F(Cli, SixtyFramesWriteAStateDumpAndAScreenshot) {
    const Outcome r = run({"--headless", "--frames", "60", "--dump-state", "s.json", "--screenshot", "s.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Comparing the whole listing, not just looking for the two names, also catches a temporary or
    // an extra output left behind.
    EXPECT_EQ(listing(), (std::vector<std::string>{"s.json", "s.png"}));

    const testjson::Value state = testjson::parse(readFile(dir / "s.json"));
    EXPECT_EQ(state["exit"].text, "frames");
    EXPECT_EQ(state["frames"].number, 60);
    // A lower bound, because one frame can render more than once: the crash test further down
    // counts 20 renders on top of its 71 frames.
    EXPECT_GE(state["renders"].number, 60);
    for (const char* name :
         {"posX", "posY", "heading", "turnStep", "eyeHeight", "ceilingOffset", "detailLevel", "detailStep", "radarOn",
          "autoAltitude", "paletteChoice", "targetCount", "fireCooldown", "hitTarget", "missionComplete",
          "messageTimer", "altitude", "statusCounter", "fpsFrameCount", "framesPerSecond", "fpsClock", "leftButton",
          "rightButton", "mouseX", "mouseY", "turnRate", "speedInput", "speed", "candidateX", "candidateY",
          "crashFrame", "floorRowAhead"})
        EXPECT_EQ(state[name].type, testjson::Value::Type::number) << name;
    for (const char* name : {"messageText", "keyPressed", "endLine1", "endLine2", "endLine3"})
        EXPECT_EQ(state[name].type, testjson::Value::Type::string) << name;
    for (const char* name : {"playerBlip", "needleTail", "needleTip"}) {
        EXPECT_TRUE(state[name].has("x")) << name;
        EXPECT_TRUE(state[name].has("y")) << name;
    }
    // Asserted, not just expected, because the next line reads entry 10, the last of the eleven.
    ASSERT_EQ(state["targets"].size(), 11u);
    for (const char* field : {"x", "y", "dx", "dy"}) EXPECT_TRUE(state["targets"][10].has(field));
    for (const char* field : {"floorHeight", "floorColour", "ceilingHeight", "ceilingColour"})
        EXPECT_TRUE(state["lastSample"].has(field));
    EXPECT_EQ(state["floorBias"].size(), 211u);
    EXPECT_EQ(state["ceilingBias"].size(), 211u);
    ASSERT_EQ(state["palette"].size(), 256u);

    // The screenshot shows the colour table the state dump reports.
    const testpng::Image img = testpng::read(readFile(dir / "s.png"));
    EXPECT_EQ(img.width, 320u);
    EXPECT_EQ(img.height, 200u);
    EXPECT_EQ(img.colourType, 3);
    // 256 colours of three bytes each. The loop below reads up to byte 255 * 3 + 2 = 767, so a
    // shorter palette has to stop the test here.
    ASSERT_EQ(img.palette.size(), 768u);
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(state["palette"][i].size(), 3u);
        for (size_t c = 0; c < 3; ++c) {
            const double six = state["palette"][i][c].number;
            EXPECT_TRUE(six >= 0 && six <= 63);
            // The dump holds 0 to 63 and the PNG 0 to 255; adding 31 before dividing by 63 rounds
            // to the nearest. So 1 gives 286 / 63 = 4, 32 gives 8191 / 63 = 130 and 63 gives 16096
            // / 63 = 255. The cast to uint8_t is needed where char is signed, as a stored 255
            // would otherwise compare as -1.
            EXPECT_EQ(static_cast<uint8_t>(img.palette[i * 3 + c]), (static_cast<int>(six) * 255 + 31) / 63);
        }
    }
}

TEST_F(Cli, WorldDumpHasEveryTableInItsShape) {
    const Outcome r = run({"--headless", "--dump-world", "w.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const testjson::Value w = testjson::parse(readFile(dir / "w.json"));
    const struct {
        const char* name;
        size_t outer, inner;  // inner 0: a flat list
    } shapes[] = {{"rowOffset", 200, 0},    {"texelIndex", 256, 0},   {"viewBottom", 320, 0},
                  {"heightScale", 132, 128}, {"tileOrigin", 501, 0},  {"floorTiles", 26, 26},
                  {"ceilingTiles", 26, 26},  {"hillMap", 128, 128},   {"ridgeMap", 128, 128},
                  {"ridgeEndMap", 128, 128}, {"bumpMap", 128, 128},   {"blockMap", 128, 128}};
    for (const auto& s : shapes) {
        // Stops the test on a wrong outer size, since the check below reads row outer - 1. That
        // last row stands for the others: its length is the only one measured.
        ASSERT_EQ(w[s.name].size(), s.outer) << s.name;
        if (s.inner) {
            EXPECT_EQ(w[s.name][s.outer - 1].size(), s.inner) << s.name;
        }
    }
    // These two are objects, not plain lists: a number "first" beside the list "values", so they
    // do not fit the shape table above.
    for (const char* name : {"sinStep", "cosStep"}) {
        EXPECT_EQ(w[name]["first"].number, -192);
        EXPECT_EQ(w[name]["values"].size(), 2185u);
    }
}

TEST_F(Cli, SameSeedAndScriptGiveIdenticalFiles) {
    writeFile(dir / "in.txt",
              "seed 3\n"
              "at 0 mouse 380 60\n"
              "at 10 key l\n"
              "at 20 buttons right\n"
              "at 30 buttons none\n"
              "at 40 key space\n");
    // Both rounds write to the same three names, so the first round's bytes have to be kept in
    // memory, in this order, before the second run replaces the files.
    const std::vector<std::string> files = {"s.json", "w.json", "s.png"};
    std::vector<std::string> first;
    for (int i = 0; i < 2; ++i) {
        const Outcome r = run({"--headless", "--script", "in.txt", "--frames", "90", "--dump-state", "s.json",
                           "--dump-world", "w.json", "--screenshot", "s.png"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (size_t f = 0; f < files.size(); ++f) {
            const std::string bytes = readFile(dir / files[f]);
            // Round 0 fills first and round 1 compares against it by the same index. EXPECT_TRUE
            // on the comparison keeps whole dumps and PNG bytes out of a failure message.
            if (i == 0) first.push_back(bytes);
            else EXPECT_TRUE(bytes == first[f]) << files[f] << " differs between two identical runs";
        }
    }
    // The script took effect: the craft moved off its start position.
    const testjson::Value state = testjson::parse(first[0]);
    // Without this check, two runs that both ignored the script would pass the comparison above.
    EXPECT_NE(state["heading"].number, 850);
}

TEST_F(Cli, SeedOptionOverridesTheScriptSeed) {
    // The two scripts differ only in the seed line, so a difference between their dumps can come
    // from nothing but the seed.
    writeFile(dir / "seeded.txt", "seed 5\nat 3 key l\n");
    writeFile(dir / "plain.txt", "at 3 key l\n");
    // Runs the program with the given arguments between --headless and --dump-state, and returns
    // the dump's text. Each call overwrites s.json, so the results are compared as strings, not as
    // files.
    auto state = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "--headless");
        args.insert(args.end(), {"--dump-state", "s.json"});
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return readFile(dir / "s.json");
    };
    const std::string overridden = state({"--script", "seeded.txt", "--seed", "7"});
    EXPECT_EQ(overridden, state({"--script", "plain.txt", "--seed", "7"}));
    // Shows that the seed reaches the dump at all; a program that ignored seeds would satisfy both
    // equalities around this line.
    EXPECT_NE(overridden, state({"--script", "seeded.txt"}));
    // The other direction: with no option given, the script's own seed 5 counts just as --seed 5
    // does.
    EXPECT_EQ(state({"--script", "seeded.txt"}), state({"--script", "plain.txt", "--seed", "5"}));
}

TEST_F(Cli, RunEndsAfterTheLastScriptedFrameOrAtEsc) {
    writeFile(dir / "quiet.txt", "at 24 mouse 320 100\n");
    Outcome r = run({"--headless", "--script", "quiet.txt", "--dump-state", "s.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    testjson::Value state = testjson::parse(readFile(dir / "s.json"));
    EXPECT_EQ(state["exit"].text, "script-end");
    // Frames count from 0, so a last command at frame 24 makes 25 frames.
    EXPECT_EQ(state["frames"].number, 25);

    // Esc in frame 7 ends the run after frames 0 to 7, which is 8; the command at 50 is there to
    // show that the run does not wait for the script's end.
    writeFile(dir / "esc.txt", "at 7 key esc\nat 50 key a\n");
    r = run({"--headless", "--script", "esc.txt", "--dump-state", "s.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    state = testjson::parse(readFile(dir / "s.json"));
    EXPECT_EQ(state["exit"].text, "esc");
    EXPECT_EQ(state["frames"].number, 8);
    EXPECT_EQ(state["keyPressed"].text, "\x1b");
    EXPECT_FALSE(r.out.empty());  // the closing line
}

TEST_F(Cli, WithoutAMouseTheScriptAnswersThePrompt) {
    // This line answers the prompt that --no-mouse brings up, and the run then ends with its own
    // exit reason, "no-mouse".
    writeFile(dir / "answer.txt", "at 0 line yes\n");
    Outcome r = run({"--headless", "--no-mouse", "--script", "answer.txt", "--dump-state", "s.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testjson::parse(readFile(dir / "s.json"))["exit"].text, "no-mouse");

    // Nothing to answer with: the run stops at the prompt.
    r = run({"--headless", "--no-mouse", "--frames", "10", "--dump-state", "s.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const testjson::Value state = testjson::parse(readFile(dir / "s.json"));
    EXPECT_EQ(state["exit"].text, "script-end");
    // The prompt comes before the first frame, so the 10 frames asked for are not begun.
    EXPECT_EQ(state["frames"].number, 0);
}

TEST_F(Cli, BadScriptExitsTwoAndWritesNothing) {
    writeFile(dir / "bad.txt", "at 0 key a\n\nat 5 key nosuchkey\n");
    const Outcome r = run({"--headless", "--script", "bad.txt", "--dump-state", "s.json", "--screenshot", "s.png",
                       "--dump-world", "w.json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bad.txt:3:"), std::string::npos) << r.err;
    EXPECT_EQ(listing(), std::vector<std::string>{"bad.txt"});
}

TEST_F(Cli, BadOptionsExitTwoAndWriteNothing) {
    // The option at fault has to stand at index 1 in each list, because the checks below take it
    // from args[1].
    const std::vector<std::vector<std::string>> cases = {
        {"--headless", "--frames", "-1", "--dump-state", "s.json"},
        {"--headless", "--bogus", "--dump-state", "s.json"},
        {"--headless", "--script", "missing.txt", "--dump-state", "s.json"},
    };
    for (const auto& args : cases) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << args[1];
        // A bad option is named itself, but for a script that cannot be read the message has to
        // name the file.
        EXPECT_NE(r.err.find(args[1] == "--script" ? "missing.txt" : args[1]), std::string::npos) << r.err;
        EXPECT_TRUE(listing().empty()) << args[1];
    }
}

TEST_F(Cli, UnwritableOutputExitsOneNamingIt) {
    // Three ways for an output to fail: the name is a folder, its parent folders do not exist, or
    // its parent is a plain file.
    fs::create_directory(dir / "adir");
    writeFile(dir / "plain", "x");
    const std::vector<std::string> targets = {"adir", "no/such/folder/s.png", "plain/s.png"};
    for (const auto& target : targets) {
        const Outcome r = run({"--headless", "--frames", "5", "--dump-state", "s.json", "--screenshot", target});
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
        // Checked before the run: the good output is not written either.
        EXPECT_EQ(listing(), (std::vector<std::string>{"adir", "plain"})) << target;
    }
    // listing() shows only the names directly in dir, so a file left inside adir needs its own
    // check.
    EXPECT_TRUE(fs::is_empty(dir / "adir"));
}

TEST_F(Cli, HelpListsTheOptions) {
    Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--dump-state"), std::string::npos);
    EXPECT_NE(r.out.find("--mouse-sensitivity"), std::string::npos);
    // The program's name, not the path it was started by.
    EXPECT_EQ(r.out.rfind("Usage: caveflyer [", 0), 0u) << r.out.substr(0, 80);
}

}  // namespace

namespace {
// A whole game lost and begun again, as a player drives it from a script: the left
// button held descends until the floor ahead comes into the view, the end-of-game
// screen takes the next key at once, and the game plays on from the crash position.
TEST_F(Cli, AScriptCrashesIntoTheFloorAndPlaysOn) {
    // The release at 28 comes after the crash and the restart, and leaves 12 frames before the key
    // that is meant for the end-of-game screen.
    writeFile(dir / "crash.txt",
              "seed 7\n"
              "at 0 buttons left\n"
              "at 28 buttons none\n"
              "at 40 key space\n"  // answers the end-of-game screen
              "at 60 key 4\n"      // read by the main loop of the new game
              "at 70 key m\n");
    const Outcome r = run({"--headless", "--script", "crash.txt", "--dump-state", "s.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const testjson::Value state = testjson::parse(readFile(dir / "s.json"));
    EXPECT_EQ(state["exit"].text, "script-end");
    // The last command is in frame 70, and frames 0 to 70 make 71. The crash and restart do not
    // start the count again.
    EXPECT_EQ(state["frames"].number, 71);
    EXPECT_EQ(state["endLine1"].text, " Engine destroyed");
    EXPECT_EQ(state["posX"].number, 137000);
    EXPECT_EQ(state["posY"].number, 137000);
    EXPECT_EQ(state["heading"].number, 880);    // 850 after the restart, then key 4
    EXPECT_EQ(state["radarOn"].number, 0);      // key m, after the restart
    EXPECT_EQ(state["targetCount"].number, 2);
    // The spin's 19 renders and the final one come on top of one render a frame.
    EXPECT_EQ(state["renders"].number, 71 + 20);
    // The crash leaves -9 / -5, the restart puts eyeHeight alone back to -7, and the
    // button, still held in the frame after the crash, descends once more.
    EXPECT_EQ(state["eyeHeight"].number, -9);
    // One frame of descent takes 2 from eyeHeight and adds 2 to ceilingOffset: -7 becomes -9, and
    // -5 becomes -3.
    EXPECT_EQ(state["ceilingOffset"].number, -3);
}
}  // namespace

namespace {

// Names beyond ASCII pass through the command line, to the files and into the messages as
// the same UTF-8 on every system (Windows' own argv would hold them in its code page).
TEST_F(Cli, NamesBeyondAsciiReachTheFilesAndTheMessagesWhole) {
    const std::string script = "\xc5\xbc\xc3\xb3\xc5\x82w.txt";                        // "żółw.txt"
    const std::string state = "\xc3\xa9tat-\xe6\x97\xa5\xe6\x9c\xac-\xf0\x9f\x9a\x80.json";  // "état-日本-🚀.json"
    // Building the path from a u8string marks the bytes as UTF-8. From a plain char string,
    // Windows would read them in its code page and create a file of another name.
    std::ofstream(dir / fs::path(std::u8string(script.begin(), script.end())), std::ios::binary) << "at 3 key l\n";
    const Outcome r = run({"--headless", "--script", script, "--dump-state", state});
    ASSERT_EQ(r.status, 0) << r.err;
    // The state file comes first because its leading byte, 0xc3, is below the script's 0xc5.
    EXPECT_EQ(listing(), (std::vector<std::string>{state, script}));
    // A paletteChoice of 1 comes from the script's key l, so this shows that the script was read
    // under its name, as well as that the dump was written under its own.
    EXPECT_EQ(testjson::parse(readFile(dir / fs::path(std::u8string(state.begin(), state.end()))))["paletteChoice"].number, 1);

    const std::string missing = "\xc3\xb1o.txt";  // "ño.txt"
    const Outcome gone = run({"--headless", "--script", missing});
    EXPECT_EQ(gone.status, 2);
    // The name is expected byte for byte: the escaping applied to control characters must leave
    // UTF-8 letters alone.
    EXPECT_NE(gone.err.find("caveflyer: " + missing + ": "), std::string::npos) << gone.err;
}

}  // namespace
