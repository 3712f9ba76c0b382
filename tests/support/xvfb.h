// A private X server for a test: Xvfb on a display number it picks itself (-displayfd),
// so that tests running at the same time never share one, and with -noreset, since a
// server that resets when its last client leaves refuses the next one for a moment.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testrun {

inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= rest.size();) {
        const size_t end = std::min(rest.find(':', at), rest.size());
        if (access((rest.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// A private X server on a free display number, which it tells through a pipe.
struct Xvfb {
    pid_t pid = -1;
    std::string display;
    std::string screen = "1024x768x24";  // width x height x depth

    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", screen.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The number, then a line break, once the server takes connections.
        std::string number;
        char c = 0;
        for (;;) {
            const ssize_t n = read(fds[0], &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == '\n') break;
            number += c;
        }
        const int error = errno;
        close(fds[0]);
        if (pid < 0 || number.empty() || c != '\n') {
            ADD_FAILURE() << "Xvfb gave no display number: " << std::strerror(error);
            return false;
        }
        display = ":" + number;
        return true;
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~Xvfb() { stop(); }
};

}  // namespace testrun
