// Output files on POSIX: identity by device and inode, replace by rename(2), temporaries
// told stale by kill(pid, 0).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "formats/number_text.h"
#include "system/output_file.h"
#include "system/output_file_parts.h"

using output_parts::failure;

namespace {

std::string systemFailure(const std::string& path, const std::string& what, int error) {
    return failure(path, what + ": " + std::strerror(error));
}

output_parts::Split split(const std::string& path) { return output_parts::split(path, "/"); }

// Removes the temporaries of `base` in `folder` whose process is gone.
void removeStaleTemporaries(const std::string& folder, const std::string& base) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const std::string stem = output_parts::tempStem(base);
    while (const dirent* entry = readdir(dir)) {
        const auto pid = output_parts::temporaryOwner(entry->d_name, stem);
        if (!pid || *pid == getpid()) continue;
        if (kill(static_cast<pid_t>(*pid), 0) == 0 || errno != ESRCH) continue;
        unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// The descriptor that `name` reopens when it names one of this process's own open files
// ("/dev/stdout", "/dev/fd/N", "/proc/self/fd/N", "/proc/PID/fd/N"); -1 otherwise.
int descriptorNamed(std::string_view name) {
    if (name == "/dev/stdout") return 1;
    if (name == "/dev/stderr") return 2;
    std::string_view rest;
    const std::string ownPid = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                          std::string_view("/proc/thread-self/fd/"), std::string_view(ownPid)})
        if (name.starts_with(prefix)) rest = name.substr(prefix.size());
    if (rest.empty()) return -1;
    const auto fd = parseInteger(rest, 0, INT_MAX);
    return fd ? static_cast<int>(*fd) : -1;
}

// The descriptor of ours that `path`, or any link on its way, names; -1 for none.
int ownDescriptor(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {
        if (const int fd = descriptorNamed(at); fd >= 0) return fd;
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return -1;
        const std::string next(target.data(), static_cast<size_t>(n));
        at = next.front() == '/' ? next : split(at).folder + "/" + next;
    }
    return -1;
}

int writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

// Where the bytes go: a descriptor already open, a stream opened by name, or a
// temporary renamed over an ordinary file.
struct Target {
    enum class Kind { descriptor, stream, file } kind = Kind::file;
    int fd = -1;         // descriptor: ours, never closed here
    std::string file;    // stream and file: the name at the end of the links
    mode_t mode = 0;     // file: the mode it gets
};

std::string findTarget(const std::string& path, Target& t) {
    if (const int fd = ownDescriptor(path); fd >= 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0) return systemFailure(path, "cannot write", errno);
        if ((flags & O_ACCMODE) == O_RDONLY) return systemFailure(path, "cannot write", EBADF);
        t.kind = Target::Kind::descriptor;
        t.fd = fd;
        return "";
    }
    t.file = followLinks(path);
    struct stat st {};
    // Still a link after every hop the system allows: a loop, which no write can end.
    if (lstat(t.file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return systemFailure(path, "cannot write", ELOOP);
    const bool exists = stat(t.file.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return failure(path, "is a directory");
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            t.kind = Target::Kind::stream;
            return access(t.file.c_str(), W_OK) == 0 ? "" : systemFailure(path, "cannot write", errno);
        }
        if (!S_ISREG(st.st_mode)) return failure(path, "is not an ordinary file");
        if (const auto self = runningProgramIdentity(); self && *self == FileIdentity{st.st_dev, st.st_ino, ""})
            return failure(path, "is the running program");
        t.mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        t.mode = 0666 & ~mask;
    }
    if (!output_parts::isFileName(split(t.file).base)) return failure(path, "not a file name");
    return "";
}

struct Temp {
    int fd = -1;
    std::string name;
};

// Opens a fresh temporary beside `file`; fd -1 and `error` set on failure.
Temp openTemp(const std::string& shown, const std::string& file, std::string& error) {
    Temp t;
    const output_parts::Split where = split(file);
    removeStaleTemporaries(where.folder, where.base);
    std::string templ = where.folder + (where.folder.back() == '/' ? "" : "/") + output_parts::tempStem(where.base) +
                        std::to_string(getpid()) + "-" + std::string(output_parts::tempRandomChars, 'X');
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    t.fd = mkostemp(name.data(), O_CLOEXEC);
    if (t.fd < 0) {
        error = systemFailure(shown, "cannot write", errno);
        return t;
    }
    t.name = name.data();
    return t;
}

}  // namespace

std::string followLinks(const std::string& path) {
    std::string at = path;
    // As many hops as the system itself follows before it gives up with ELOOP.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(at.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size()) return at;
        const std::string next(target.data(), static_cast<size_t>(n));
        if (next.empty()) return at;
        at = next.front() == '/' ? next : split(at).folder + "/" + next;
    }
    return at;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return FileIdentity{st.st_dev, st.st_ino, ""};
    const output_parts::Split where = split(followLinks(path));
    if (stat(where.folder.c_str(), &st) != 0 || !output_parts::isFileName(where.base)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, where.base};
}

std::optional<FileIdentity> runningProgramIdentity() {
    // Linux names the program's own file here, whatever path started it.
    struct stat st {};
    if (stat("/proc/self/exe", &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, ""};
}

std::string checkWritable(const std::string& path) {
    Target target;
    if (std::string error = findTarget(path, target); !error.empty()) return error;
    if (target.kind != Target::Kind::file) return "";
    std::string error;
    const Temp t = openTemp(path, target.file, error);
    if (t.fd < 0) return error;
    close(t.fd);
    unlink(t.name.c_str());
    return "";
}

std::string writeFileAtomically(const std::string& path, std::string_view bytes) {
    Target target;
    if (std::string error = findTarget(path, target); !error.empty()) return error;
    if (target.kind == Target::Kind::descriptor) {
        const int failedWith = writeAll(target.fd, bytes);
        return failedWith == 0 ? "" : systemFailure(path, "cannot write", failedWith);
    }
    if (target.kind == Target::Kind::stream) {
        const int fd = open(target.file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return systemFailure(path, "cannot write", errno);
        int failedWith = writeAll(fd, bytes);
        if (close(fd) != 0 && failedWith == 0) failedWith = errno;
        return failedWith == 0 ? "" : systemFailure(path, "cannot write", failedWith);
    }

    std::string error;
    const Temp t = openTemp(path, target.file, error);
    if (t.fd < 0) return error;
    // mkstemp makes the file private; give it the mode the file has, or a new file gets.
    int failedWith = fchmod(t.fd, target.mode) == 0 ? 0 : errno;
    if (failedWith == 0) failedWith = writeAll(t.fd, bytes);
    if (close(t.fd) != 0 && failedWith == 0) failedWith = errno;
    if (failedWith == 0 && rename(t.name.c_str(), target.file.c_str()) != 0) failedWith = errno;
    if (failedWith != 0) {
        unlink(t.name.c_str());
        return systemFailure(path, "cannot write", failedWith);
    }
    return "";
}

namespace {

// Reads `fd` to its end into `text`; "" or why not.
std::string readAll(int fd, std::string& text, size_t limit) {
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            text.clear();
            return std::strerror(errno);
        }
        if (got == 0) return "";
        if (text.size() + static_cast<size_t>(got) > limit) {
            text.clear();
            return sizeLimitText(limit);
        }
        text.append(chunk, static_cast<size_t>(got));
    }
}

}  // namespace

std::string readWholeFile(const std::string& path, std::string& text, size_t limit) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    std::string why = readAll(fd, text, limit);
    close(fd);
    return why;
}

std::string readOrdinaryFile(const std::string& path, std::string& text, size_t limit, bool& missing) {
    missing = false;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return missing ? "" : std::strerror(errno);
    }
    struct stat st {};
    std::string why;
    if (fstat(fd, &st) != 0) why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) why = "is not an ordinary file";
    // An ordinary file never waits, so the flag only mattered for the open.
    else why = readAll(fd, text, limit);
    close(fd);
    return why;
}
