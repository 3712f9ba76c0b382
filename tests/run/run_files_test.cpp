// The run files' promises as every system keeps them, in this process and on the real
// disk: one file under two names is one file, the running program is never an output,
// names are UTF-8 text whatever their characters, and settings saved in turn keep every
// line. The same cases run natively and in the Windows build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <memory>
#include <chrono>

#include "system/output_file.h"
#include "run/settings.h"
#include "system/settings_file.h"

namespace fs = std::filesystem;

namespace {

// UTF-8 text and paths, both ways, whatever the system's own code page.
fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}
std::string textOf(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class RunFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        for (int attempt = 0; attempt < 100 && dir.empty(); ++attempt) {
            const fs::path p = fs::temp_directory_path() / ("caveflyer-runfiles-" + std::to_string(seed()));
            if (fs::create_directory(p)) dir = p;
        }
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string at(const std::string& name) const { return textOf(dir) + "/" + name; }
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(textOf(e.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir;
};

TEST_F(RunFiles, AHardLinkOrAnotherSpellingIsTheSameFile) {
    ASSERT_EQ(writeFileAtomically(at("run.txt"), "at 3 key a\n"), "");
    fs::create_hard_link(dir / "run.txt", dir / "hard.txt");
    fs::create_directory(dir / "sub");
    const auto original = fileIdentity(at("run.txt"));
    ASSERT_TRUE(original.has_value());
    EXPECT_EQ(fileIdentity(at("hard.txt")), original);
    EXPECT_EQ(fileIdentity(at("sub/../run.txt")), original);
    EXPECT_NE(fileIdentity(at("sub")), original);
    // Files still to be made: by folder and name.
    EXPECT_EQ(fileIdentity(at("new.json")), fileIdentity(at("sub/../new.json")));
    EXPECT_NE(fileIdentity(at("new.json")), fileIdentity(at("sub/new.json")));
    EXPECT_FALSE(fileIdentity(at("missing/new.json")).has_value());
}

TEST_F(RunFiles, TheRunningProgramIsNeverAnOutput) {
    const std::string self = testing::internal::GetArgvs()[0];
    const auto program = runningProgramIdentity();
    ASSERT_TRUE(program.has_value());
    ASSERT_EQ(fileIdentity(self), program) << self;
    const std::string before = contents(pathOf(self));
    // A hard link beside it: a hard link never leaves its volume. Each run names its own,
    // since Windows keeps a link to a running program (this one, in another shard) from
    // being removed; the links earlier runs left are removed where they can be.
    std::error_code error;
    const fs::path selfPath = pathOf(self);
    for (const auto& e : fs::directory_iterator(selfPath.parent_path(), error))
        if (e.path().filename().native().rfind(selfPath.filename().native() + fs::path(".hard").native(), 0) == 0)
            fs::remove(e.path(), error);
    const std::string hard = self + ".hard-" + std::to_string(std::random_device()());
    fs::create_hard_link(selfPath, pathOf(hard));
    for (const std::string& name : {self, hard}) {
        EXPECT_NE(checkWritable(name).find(": is the running program"), std::string::npos) << name;
        EXPECT_NE(writeFileAtomically(name, "{}"), "") << name;
    }
    fs::remove(pathOf(hard), error);
    EXPECT_TRUE(contents(pathOf(self)) == before) << "the program was overwritten";
}

TEST_F(RunFiles, ANameInAnyScriptIsWrittenReadAndReplacedWhole) {
    const std::string folder = "\xc5\xbc\xc3\xb3\xc5\x82w";                      // "żółw"
    const std::string name = "\xce\xb5\xce\xbb-\xe6\x97\xa5\xe6\x9c\xac-\xf0\x9f\x9a\x80.json";  // "ελ-日本-🚀.json"
    fs::create_directory(pathOf(at(folder)));
    const std::string path = at(folder + "/" + name);
    ASSERT_EQ(checkWritable(path), "");
    ASSERT_EQ(writeFileAtomically(path, "first"), "");
    ASSERT_EQ(writeFileAtomically(path, "second"), "");
    std::string text;
    EXPECT_EQ(readWholeFile(path, text), "");
    EXPECT_EQ(text, "second");
    std::vector<std::string> inFolder;
    for (const auto& e : fs::directory_iterator(pathOf(at(folder)))) inFolder.push_back(textOf(e.path().filename()));
    EXPECT_EQ(inFolder, std::vector<std::string>{name}) << "no temporary left";
    // A message names it as it is.
    const std::string missing = at(folder + "/no/" + name);
    EXPECT_NE(writeFileAtomically(missing, "x").find(name), std::string::npos);
    // The longest name the file system takes.
    const std::string longest(255, 'l');
    EXPECT_EQ(writeFileAtomically(at(longest), "long"), "");
    EXPECT_EQ(contents(dir / longest), "long");
}

TEST_F(RunFiles, ATemporaryOfADeadRunIsRemovedAndNoOtherFile) {
    // No system gives a process this number: 2^31 - 4, a multiple of four as Windows' are.
    const std::string dead = "2147483644";
    const std::vector<std::string> kept = {".s.json.tmp-" + dead + "-Ab12C", ".t.json.tmp-" + dead + "-Ab12Cd",
                                           "s.json.tmp-" + dead + "-Ab12Cd"};
    for (const std::string& name : kept) std::ofstream(dir / name) << "other";
    std::ofstream(dir / (".s.json.tmp-" + dead + "-Ab12Cd")) << "part";
    ASSERT_EQ(writeFileAtomically(at("s.json"), "{}"), "");
    std::vector<std::string> expected = kept;
    expected.push_back("s.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(), expected);
}

TEST_F(RunFiles, SettingsSavedInTurnKeepEveryLine) {
    const std::string path = at("\xc3\xa9t\xc3\xa9/caveflyer/settings");  // under "été"
    const SettingsFile none = loadSettings(path);
    EXPECT_TRUE(none.warnings.empty());
    Options start;
    ASSERT_EQ(saveSettingsChanges(none, start, true, start.stickMarker), "");
    // Two windows start on the same file; the player edits it while they run.
    const SettingsFile first = loadSettings(path);
    const SettingsFile second = loadSettings(path);
    Options fullscreen = start;
    fullscreen.fullscreen = true;
    {
        std::ofstream edit(pathOf(path), std::ios::binary | std::ios::app);
        edit << "fps = 45\n";
    }
    ASSERT_EQ(saveSettingsChanges(first, fullscreen, false, start.stickMarker), "");
    ASSERT_EQ(saveSettingsChanges(second, fullscreen, true, false), "");
    Options read;
    applySettings(read, loadSettings(path).parsed);
    EXPECT_EQ(read.fps, 45);
    EXPECT_FALSE(read.fullscreen) << "the first save's change stays";
    EXPECT_FALSE(read.stickMarker);
    std::string text;
    ASSERT_EQ(readWholeFile(path, text), "");
    EXPECT_EQ(text.find("fps = 45"), text.rfind("fps = 45")) << text;
}

TEST_F(RunFiles, AReadOnlyFileIsRefusedAndKept) {
    // The read-only attribute on Windows, no write bit on POSIX: what the player set holds.
    ASSERT_EQ(writeFileAtomically(at("kept.json"), "old"), "");
    fs::permissions(dir / "kept.json", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string refusal = at("kept.json") + ": is read-only, so it is not replaced";
    EXPECT_EQ(checkWritable(at("kept.json")), refusal);
    EXPECT_EQ(writeFileAtomically(at("kept.json"), "new"), refusal);
    EXPECT_EQ(contents(dir / "kept.json"), "old");
    EXPECT_EQ(listing(), std::vector<std::string>{"kept.json"});
    fs::permissions(dir / "kept.json", fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(RunFiles, AHardLinkedFileStaysOneFileUnderBothNames) {
    ASSERT_EQ(writeFileAtomically(at("settings"), "fps = 45\n"), "");
    fs::create_hard_link(dir / "settings", dir / "linked");
    ASSERT_EQ(checkWritable(at("linked")), "");
    ASSERT_EQ(writeFileAtomically(at("linked"), "fps = 30\n"), "");
    // By the file system's own numbers: the C runtime of Windows counts every file's links as one.
    EXPECT_EQ(fileIdentity(at("settings")), fileIdentity(at("linked")));
    EXPECT_EQ(contents(dir / "settings"), "fps = 30\n");
    // Shorter than before: nothing of the old text is left at the end.
    ASSERT_EQ(writeFileAtomically(at("settings"), "x\n"), "");
    EXPECT_EQ(contents(dir / "linked"), "x\n");
    EXPECT_EQ(listing(), (std::vector<std::string>{"linked", "settings"}));
}

TEST_F(RunFiles, TheSettingsLockGoesWithItsHolderAndOnlyWithIt) {
    const std::string path = at("settings");
    {
        SettingsLock held(path);
        ASSERT_EQ(held.error(), "");
        EXPECT_EQ(listing(), std::vector<std::string>{"settings.lock"});
        {
            const SettingsLock other(path);  // waits its while, then gives up
            EXPECT_NE(other.error().find("another run holds it"), std::string::npos) << other.error();
        }
        EXPECT_EQ(listing(), std::vector<std::string>{"settings.lock"}) << "removed by a run that did not hold it";
    }
    EXPECT_EQ(listing(), std::vector<std::string>{}) << "left behind by its holder";

    // One left by a run that died is taken, and removed when done.
    std::ofstream(dir / "settings.lock") << "";
    {
        const SettingsLock again(path);
        EXPECT_EQ(again.error(), "");
    }
    EXPECT_EQ(listing(), std::vector<std::string>{});

    // A run waiting while the holder removes the file ends up holding the file at the name,
    // not the removed one, so a third run cannot take the name's file beside it.
    auto first = std::make_unique<SettingsLock>(path);
    ASSERT_EQ(first->error(), "");
    bool named = false;
    std::string error;
    std::thread waiter([&] {
        const SettingsLock second(path);
        error = second.error();
        named = fs::exists(dir / "settings.lock");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let it start waiting
    first.reset();
    waiter.join();
    EXPECT_EQ(error, "");
    EXPECT_TRUE(named) << "the waiter held a lock file no longer there";
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

}  // namespace
