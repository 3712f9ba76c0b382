// The settings file on a POSIX disk: saves in turn and under the lock keep every line,
// a read-only file is left alone, and only an ordinary file is read, never waited on;
// a stop signal during start-up ends the program at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "../support/process_watch.h"
#include "../support/program_run.h"
#include "run/settings.h"
#include "system/settings_file.h"

namespace {

namespace fs = std::filesystem;

class SettingsOnDisk : public testrun::ProgramTest {
protected:
    SettingsOnDisk() : ProgramTest("settings") {}
};

std::string settingsIn(const fs::path& file) { return testrun::readFile(file); }

TEST_F(SettingsOnDisk, TwoRunsSavingInTurnKeepEachOthersChanges) {
    const fs::path path = dir / "caveflyer" / "settings";
    fs::create_directories(path.parent_path());
    testrun::writeFile(path, "# mine\nfps = 45\n");
    // Both windows read the file as they start; each switches one thing.
    const SettingsFile first = loadSettings(path.string());
    const SettingsFile second = loadSettings(path.string());
    Options start;
    ASSERT_EQ(saveSettingsChanges(first, start, true, start.stickMarker), "");
    // Meanwhile the player adds a line by hand.
    testrun::writeFile(path, settingsIn(path) + "scale = 2\n");
    ASSERT_EQ(saveSettingsChanges(second, start, start.fullscreen, false), "");
    EXPECT_EQ(settingsIn(path), "# mine\nfps = 45\nfullscreen = on\nscale = 2\nstick-marker = off\n");
}

TEST_F(SettingsOnDisk, ASaveWaitsForTheLockAndThenReadsTheFileAgain) {
    const fs::path path = dir / "settings";
    testrun::writeFile(path, "fps = 45\n");
    const SettingsFile atStart = loadSettings(path.string());
    // The saver starts once the lock is taken here (a lock taken before the fork would be
    // the child's too).
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t saver = fork();
    if (saver == 0) {
        char byte = 0;
        close(go[1]);
        if (read(go[0], &byte, 1) != 1) _exit(2);
        _exit(saveSettingsChanges(atStart, Options{}, true, true).empty() ? 0 : 1);
    }
    ASSERT_GT(saver, 0);
    close(go[0]);
    auto held = std::make_unique<SettingsLock>(path.string());
    ASSERT_EQ(held->error(), "");
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    // Whether the saver waits for the lock already or is still on its way, what this
    // holder writes now is what it must build on.
    testrun::writeFile(path, "fps = 45\nscale = 3\n");
    held.reset();
    int raw = 0;
    ASSERT_EQ(waitpid(saver, &raw, 0), saver);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    EXPECT_EQ(settingsIn(path), "fps = 45\nscale = 3\nfullscreen = on\n");
}

TEST_F(SettingsOnDisk, ALockHeldByAnotherRunSaysWhatIsNotSaved) {
    const fs::path path = dir / "settings";
    testrun::writeFile(path, "fps = 45\n");
    const SettingsFile atStart = loadSettings(path.string());
    // A second holder in this process is another run to the lock, as a stuck game would be.
    const SettingsLock held(path.string());
    ASSERT_EQ(held.error(), "");
    EXPECT_EQ(saveSettingsChanges(atStart, Options{}, true, false),
              path.string() + ".lock: cannot lock: another run holds it, so fullscreen, stick-marker as changed while "
                              "playing are not saved");
    EXPECT_EQ(settingsIn(path), "fps = 45\n");
}

TEST_F(SettingsOnDisk, AHardLinkedFileKeepsItsLinks) {
    const fs::path path = dir / "settings";
    testrun::writeFile(path, "# mine\nfps = 45\n");
    fs::create_hard_link(path, dir / "dotfiles-settings");
    const SettingsFile atStart = loadSettings(path.string());
    ASSERT_EQ(saveSettingsChanges(atStart, Options{}, true, true), "");
    EXPECT_EQ(fs::hard_link_count(path), 2u);
    EXPECT_EQ(settingsIn(dir / "dotfiles-settings"), "# mine\nfps = 45\nfullscreen = on\n");
}

TEST_F(SettingsOnDisk, AReadOnlyFileIsLeftAsItIsWithOneWarning) {
    const fs::path path = dir / "settings";
    testrun::writeFile(path, "fps = 45\n");
    fs::permissions(path, static_cast<fs::perms>(0444));
    const SettingsFile file = loadSettings(path.string());
    EXPECT_TRUE(file.warnings.empty());
    const std::string said = saveSettingsChanges(file, Options{}, true, false);
    EXPECT_EQ(said, path.string() + ": the file is read-only, so fullscreen, stick-marker as changed while playing are not saved");
    EXPECT_EQ(settingsIn(path), "fps = 45\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(saveSettingsChanges(file, Options{}, false, true), "") << "nothing changed, nothing said";
}

TEST_F(SettingsOnDisk, OnlyAnOrdinaryFileIsReadAndNoneIsWaitedOn) {
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    // A good line first: none of a file that is too large counts, not even its start.
    testrun::writeFile(dir / "big", "fps = 12\n" + std::string(64 * 1024, '#'));
    const struct {
        const char* name;
        const char* says;
    } cases[] = {{"fifo", "is not an ordinary file"}, {"big", "larger than 64 KiB"}};
    for (const auto& c : cases) {
        const std::string path = (dir / c.name).string();
        // In a child with an alarm: a FIFO with no writer must not hold the test up either.
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        if (child == 0) {
            alarm(20);
            const SettingsFile file = loadSettings(path);
            const bool refused = saveSettingsChanges(file, Options{}, true, true).find("could not be read") != std::string::npos;
            const std::string said = file.warnings.size() == 1 && file.unreadable && refused ? file.warnings[0] : "";
            (void)!write(pipeFds[1], said.data(), said.size());
            _exit(0);
        }
        close(pipeFds[1]);
        std::string said;
        char chunk[512];
        for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<size_t>(n));
        close(pipeFds[0]);
        int raw = 0;
        waitpid(child, &raw, 0);
        EXPECT_TRUE(WIFEXITED(raw)) << c.name << " never came back";
        EXPECT_EQ(said, path + ": cannot read the settings: " + c.says +
                            "; the whole file is ignored, every setting keeps its default")
            << c.name;
    }
    struct stat st {};
    ASSERT_EQ(stat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SettingsOnDisk, TheWindowStartsPastAFifoInTheSettingsPlace) {
    fs::create_directories(dir / "cfg" / "caveflyer");
    ASSERT_EQ(mkfifo((dir / "cfg" / "caveflyer" / "settings").c_str(), 0644), 0);
    how.timeLimit = 60;
    const testrun::Outcome r = run({"--frames", "2", "--dump-state", "s.json"},
                                   {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_CONFIG_HOME", (dir / "cfg").string()}});
    EXPECT_EQ(r.signal, 0) << "it hung";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("settings: cannot read the settings: is not an ordinary file; the whole file is ignored"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(dir / "s.json"));
}

TEST_F(SettingsOnDisk, AStopSignalDuringStartUpEndsTheProgramAtOnce) {
    // A script from a FIFO with no writer: start-up waits in its open, as it may for a
    // slow pipe. The window and the headless runner alike.
    ASSERT_EQ(mkfifo((dir / "script").c_str(), 0644), 0);
    how.timeLimit = 60;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--script", "script", "--dump-state", "s.json"},
          {"--headless", "--script", "script", "--dump-state", "s.json"}}) {
        const testrun::Outcome r = run(args, {{"SDL_VIDEODRIVER", "dummy"}}, [&](pid_t pid) {
            const std::string syscall = "/proc/" + std::to_string(pid) + "/syscall";
            ASSERT_TRUE(testrun::waitFor([&] {
                return testrun::readAll(syscall).rfind(std::to_string(SYS_openat) + " ", 0) == 0 &&
                       testrun::readAll("/proc/" + std::to_string(pid) + "/cmdline").find("script") != std::string::npos;
            }));
            kill(pid, SIGTERM);
        });
        EXPECT_EQ(r.signal, SIGTERM) << args[0] << ": ended by " << r.signal << ", status " << r.status;
        EXPECT_FALSE(fs::exists(dir / "s.json"));
    }
}

}  // namespace
