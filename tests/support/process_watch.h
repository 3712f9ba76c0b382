// Watching a program the test started: whether its signal handlers are in place, and
// how far the recording it streams has come.
#pragma once
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testrun {

// Polls `ready` every few milliseconds; false after a minute (a hung or dead program).
template <typename Ready>
bool waitFor(Ready ready) {
    for (int i = 0; i < 12000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Whether process `pid` catches `sig` (its handler is installed), from /proc.
inline bool catches(pid_t pid, int sig) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

// The frame of the last whole "at N ..." line of a recording; -1 when there is none.
inline int64_t lastRecordedFrame(const std::string& text) {
    int64_t last = -1;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("at ", 0) == 0 && !in.eof()) last = std::stoll(line.substr(3));
    return last;
}

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testrun
