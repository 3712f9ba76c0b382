// Output files on POSIX: identity by device and inode, replace by rename(2), temporaries
// told stale by kill(pid, 0).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <vector>

#include "formats/number_text.h"
#include "system/output_file.h"
#include "system/output_file_parts.h"
#include "system/stop_signals.h"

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

// Standard output as it was before keepStandardOutputForOutputs() sent descriptor 1 to
// standard error; -1 while it has not.
int keptStandardOutput = -1;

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

// Descriptor 1 means standard output as the run was started with, wherever the program's
// own printing goes now.
int outputDescriptor(int fd) { return fd == 1 && keptStandardOutput >= 0 ? keptStandardOutput : fd; }

// The descriptor of ours that `path`, or any link on its way, names; -1 for none.
int ownDescriptor(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {
        if (const int fd = descriptorNamed(at); fd >= 0) return outputDescriptor(fd);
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
    // A stream opened without blocking waits here instead, where a stop request that comes
    // while a reader holds the stream up ends the write.
    const int stopBefore = stopSignal();
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
            if (stopSignal() != stopBefore) return EINTR;
            pollfd wait{fd, POLLOUT, 0};
            poll(&wait, 1, 100);
            continue;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

// Where the bytes go: a descriptor already open, a stream opened by name, a file with
// more than one name written where it is, or a temporary renamed over an ordinary file.
struct Target {
    enum class Kind { descriptor, stream, linked, file } kind = Kind::file;
    int fd = -1;         // descriptor: ours, never closed here
    std::string file;    // stream, linked and file: the name at the end of the links
    mode_t mode = 0;     // file: the mode it gets
};

// Streams opened by the probe, kept open until their output is written: a FIFO's reader
// would take a closed probe for the end of the data.
std::vector<std::pair<std::string, int>> heldStreams;

// Opens the stream `file` without waiting: a FIFO that nobody reads fails at once instead
// of holding the run up for ever. -1 and `error` set on failure.
int openStream(const std::string& shown, const std::string& file, std::string& error) {
    for (auto it = heldStreams.begin(); it != heldStreams.end(); ++it)
        if (it->first == file) {
            const int fd = it->second;
            heldStreams.erase(it);
            return fd;
        }
    const int fd = open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENXIO ? failure(shown, "cannot write: no program is reading this FIFO")
                               : systemFailure(shown, "cannot write", errno);
    }
    return fd;
}

// The file is there and no one may write it, or this process may not: the player keeps it
// as it is, as the settings file is kept. The mode and not only access(2): the owner's
// choice holds even for root.
bool isReadOnly(const std::string& file, const struct stat& st) {
    return (st.st_mode & 0222) == 0 || (access(file.c_str(), W_OK) != 0 && errno == EACCES);
}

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
        if (isReadOnly(t.file, st)) return failure(path, "is read-only, so it is not replaced");
        // A rename would give this name a new file and leave the other names the old one.
        if (st.st_nlink > 1) t.kind = Target::Kind::linked;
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
        // The file is made in its folder: a folder that refuses is the reason, not the file.
        const int why = errno;
        error = why == ENOENT || why == ENOTDIR
                    ? systemFailure(shown, "cannot write", why)
                    : failure(shown, "cannot write in the folder '" + escaped(where.folder) + "': " + std::strerror(why));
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

std::vector<FileIdentity> otherProgramIdentities() { return {}; }

std::string checkWritable(const std::string& path) {
    Target target;
    if (std::string error = findTarget(path, target); !error.empty()) return error;
    if (target.kind == Target::Kind::stream) {
        std::string error;
        const int fd = openStream(path, target.file, error);
        if (fd < 0) return error;
        heldStreams.emplace_back(target.file, fd);
        return "";
    }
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
        std::string error;
        const int fd = openStream(path, target.file, error);
        if (fd < 0) return error;
        int failedWith = writeAll(fd, bytes);
        if (close(fd) != 0 && failedWith == 0) failedWith = errno;
        return failedWith == 0 ? "" : systemFailure(path, "cannot write", failedWith);
    }
    if (target.kind == Target::Kind::linked) {
        // Every name keeps the one file; this write is in place, so not atomic.
        const int fd = open(target.file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return systemFailure(path, "cannot write", errno);
        int failedWith = writeAll(fd, bytes);
        if (failedWith == 0 && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) failedWith = errno;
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

bool namesStandardOutput(const std::string& path) {
    const int own = ownDescriptor(path);
    if (own >= 0) return own == 1 || (keptStandardOutput >= 0 && own == keptStandardOutput);
    // The terminal or FIFO that standard output is, by its own name.
    struct stat named {}, out {};
    const int outFd = keptStandardOutput >= 0 ? keptStandardOutput : 1;
    if (stat(path.c_str(), &named) != 0 || fstat(outFd, &out) != 0) return false;
    // Not a device such as /dev/null, which both may be without sharing anything.
    const bool shared = S_ISFIFO(named.st_mode) || (S_ISCHR(named.st_mode) && isatty(outFd));
    return shared && named.st_dev == out.st_dev && named.st_ino == out.st_ino && named.st_rdev == out.st_rdev;
}

void keepStandardOutputForOutputs() {
    if (keptStandardOutput >= 0) return;
    std::fflush(stdout);
    const int kept = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (kept < 0 || dup2(2, 1) < 0) {
        if (kept >= 0) close(kept);
        return;
    }
    keptStandardOutput = kept;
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

std::string InputLines::open(const std::string& path, size_t limit) {
    close();
    limit_ = limit;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    ordinary_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    handle_ = fd;
    return "";
}

long long InputLines::readSome(char* to, size_t size) {
    for (;;) {
        const ssize_t got = read(static_cast<int>(handle_), to, size);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        error_ = std::strerror(errno);
        return -1;
    }
}

void InputLines::close() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
    buffer_.clear();
    start_ = total_ = 0;
    ended_ = ordinary_ = false;
    error_.clear();
}
