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

std::string_view settingsPlaceHelp() { return "$XDG_CONFIG_HOME/caveflyer/settings (else ~/.config/caveflyer/settings)"; }

std::string_view newSettingsLineEnding() { return "\n"; }

namespace {

// Whether the open `fd` is still the file at `path`: a holder that removed the lock file
// while another run waited on it leaves that run holding a file no one else will open.
bool stillNamed(int fd, const std::string& path) {
    struct stat held {}, named {};
    return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

SettingsLock::SettingsLock(const std::string& settingsPath) : lockPath_(settingsPath + ".lock") {
    // flock: the kernel lets go when the holder dies, and a second open in one process
    // is a second holder, as another process would be.
    int fd = -1;
    int failure = 0;
    for (int attempt = 0;; ++attempt) {
        if (fd < 0) fd = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            error_ = escaped(lockPath_) + ": cannot lock: " + std::strerror(errno);
            return;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (stillNamed(fd, lockPath_)) {
                handle_ = fd;
                return;
            }
            close(fd);  // removed while we waited: the name's new file is the lock now
            fd = -1;
            failure = EWOULDBLOCK;
        } else {
            failure = errno;
        }
        if ((failure != EWOULDBLOCK && failure != EINTR) || attempt == lastTry) break;
        if (fd >= 0) std::this_thread::sleep_for(retryWait);
    }
    error_ = escaped(lockPath_) + ": cannot lock: " +
             (failure == EWOULDBLOCK ? std::string("another run holds it") : std::strerror(failure));
    if (fd >= 0) close(fd);
}

SettingsLock::~SettingsLock() {
    if (handle_ == -1) return;
    // Removed while still held, so no other run can take the file in between.
    unlink(lockPath_.c_str());
    close(static_cast<int>(handle_));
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
