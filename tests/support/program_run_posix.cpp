/*
 * Runs the program in a forked child and gathers its exit status or signal and its output. The
 * child redirects its streams, changes folder and sets its environment before execv(); the parent
 * waits, then reads the captured files and removes them.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program_run.h"

namespace testrun {

Outcome runProgram(const fs::path& dir, const std::vector<std::string>& args, const RunOptions& how,
                   const std::function<void(pid_t)>& whileRunning) {
    const std::string outPath = dir.string() + ".out", errPath = dir.string() + ".err";
    // cargv points into these strings, so argv must not change once it is filled.
    std::vector<std::string> argv = {CAVEFLYER_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        // Opened before chdir(), so a relative stdoutPath is taken from the test's own folder;
        // without O_CREAT the file must already exist.
        const int out = !how.stdoutPath.empty() ? open(how.stdoutPath.c_str(), O_WRONLY)
                        : how.keepOutput        ? open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                                : open("/dev/null", O_WRONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        const std::string home = dir.string() + ".home";
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("APPDATA", (home + "/AppData").c_str(), 1);
        // Comes after the defaults, so a run can replace or remove even HOME.
        for (const auto& [name, value] : how.env) {
            if (value.empty()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
        // A pending alarm survives execv(); a run it kills shows SIGALRM in `signal` and keeps
        // status -1.
        if (how.timeLimit) alarm(how.timeLimit);
        execv(cargv[0], cargv.data());
        // _exit() leaves the stdio buffers and exit handlers copied from the test alone.
        _exit(127);
    }
    Outcome r;
    // Called before waitpid(), so the id cannot yet be reused, but perhaps before execv() too.
    if (pid > 0 && whileRunning) whileRunning(pid);
    int raw = 0;
    if (pid > 0 && waitpid(pid, &raw, 0) == pid) {
        if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
        if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    }
    if (how.keepOutput && how.stdoutPath.empty()) r.out = readFile(outPath);
    r.err = readFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    std::error_code ignored;
    fs::remove_all(dir.string() + ".home", ignored);
    return r;
}

}  // namespace testrun
