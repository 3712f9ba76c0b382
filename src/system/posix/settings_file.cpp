#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "formats/number_text.h"
#include "system/settings_file.h"

std::string defaultSettingsPath() { return settingsPathFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

SettingsLock::SettingsLock(const std::string& settingsPath) {
    const std::string lockPath = settingsPath + ".lock";
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        error_ = escaped(lockPath) + ": cannot lock: " + std::strerror(errno);
        return;
    }
    // flock: the kernel lets go when the holder dies, and a second open in one process
    // is a second holder, as another process would be.
    for (int attempt = 0;; ++attempt) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            handle_ = fd;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || attempt == lastTry) break;
        std::this_thread::sleep_for(retryWait);
    }
    error_ = escaped(lockPath) + ": cannot lock: " +
             (errno == EWOULDBLOCK ? std::string("another run holds it") : std::strerror(errno));
    close(fd);
}

SettingsLock::~SettingsLock() {
    if (handle_ != -1) close(static_cast<int>(handle_));
}

bool isReadOnlyFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The mode and not access(2): the owner's choice holds even for root.
    return (st.st_mode & 0222) == 0 || (access(path.c_str(), W_OK) != 0 && errno == EACCES);
}

std::string makeFolderFor(const std::string& file) {
    const size_t end = file.find_last_of('/');
    if (end == std::string::npos || end == 0) return "";
    const std::string folder = file.substr(0, end);
    std::string at;
    size_t from = 0;
    while (from <= folder.size()) {
        size_t slash = folder.find('/', from);
        if (slash == std::string::npos) slash = folder.size();
        at = folder.substr(0, slash);
        from = slash + 1;
        if (at.empty()) continue;
        if (mkdir(at.c_str(), 0777) == 0 || errno == EEXIST) {
            struct stat st {};
            if (stat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
            errno = ENOTDIR;
        }
        return escaped(folder) + ": cannot make the settings folder: " + std::strerror(errno);
    }
    return "";
}
