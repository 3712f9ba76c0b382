#include "run/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "run/number_text.h"

namespace {

std::string failure(const std::string& path, const std::string& what) { return escaped(path) + ": " + what; }
std::string failure(const std::string& path, const std::string& what, int error) {
    return failure(path, what + ": " + std::strerror(error));
}

struct Split {
    std::string folder, base;
};
Split split(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool isFileName(const std::string& base) { return !base.empty() && base != "." && base != ".."; }

// Temporaries are ".NAME.tmp-PID-XXXXXX": the process id tells a later run which ones a
// killed run left behind.
std::string tempPrefix(const std::string& base) { return "." + base + ".tmp-"; }

// Removes the temporaries of `base` in `folder` whose process is gone.
void removeStaleTemporaries(const std::string& folder, const std::string& base) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = tempPrefix(base);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        const std::string_view rest = name.substr(prefix.size());  // PID-XXXXXX
        const size_t dash = rest.find('-');
        if (dash == std::string_view::npos || rest.size() - dash - 1 != 6) continue;
        const auto pid = parseInteger(rest.substr(0, dash), 1, INT_MAX);
        if (!pid || *pid == getpid()) continue;
        if (kill(static_cast<pid_t>(*pid), 0) == 0 || errno != ESRCH) continue;
        unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// "" when `path` is absent or an ordinary file; renaming over anything else (a folder,
// a device) is refused. `st` is filled for an existing file.
std::string checkTarget(const std::string& shown, const std::string& path, struct stat& st, bool& exists) {
    exists = stat(path.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return failure(shown, "is a directory");
        if (!S_ISREG(st.st_mode)) return failure(shown, "is not an ordinary file");
    }
    return "";
}

struct Temp {
    int fd = -1;
    std::string name;    // the temporary
    std::string target;  // the file it will replace
    mode_t mode = 0;     // the mode the file gets
};

// Opens a fresh temporary beside the file `path` ends at; fd -1 and `error` set on failure.
Temp openTemp(const std::string& path, std::string& error) {
    Temp t;
    t.target = followLinks(path);
    struct stat st {};
    // Still a link after every hop the system allows: a loop, which no write can end.
    if (lstat(t.target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        error = failure(path, "cannot write", ELOOP);
        return t;
    }
    bool exists = false;
    if (std::string e = checkTarget(path, t.target, st, exists); !e.empty()) {
        error = e;
        return t;
    }
    const Split where = split(t.target);
    if (!isFileName(where.base)) {
        error = failure(path, "not a file name");
        return t;
    }
    if (exists) {
        t.mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        t.mode = 0666 & ~mask;
    }
    removeStaleTemporaries(where.folder, where.base);
    std::string templ = where.folder + (where.folder.back() == '/' ? "" : "/") + tempPrefix(where.base) +
                        std::to_string(getpid()) + "-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    t.fd = mkstemp(name.data());
    if (t.fd < 0) {
        error = failure(path, "cannot write", errno);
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
    const Split where = split(followLinks(path));
    if (stat(where.folder.c_str(), &st) != 0 || !isFileName(where.base)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, where.base};
}

std::string checkWritable(const std::string& path) {
    std::string error;
    const Temp t = openTemp(path, error);
    if (t.fd < 0) return error;
    close(t.fd);
    unlink(t.name.c_str());
    return "";
}

std::string writeFileAtomically(const std::string& path, std::string_view bytes) {
    std::string error;
    const Temp t = openTemp(path, error);
    if (t.fd < 0) return error;

    // mkstemp makes the file private; give it the mode the file has, or a new file gets.
    int failedWith = 0;
    if (fchmod(t.fd, t.mode) != 0) failedWith = errno;

    const char* data = bytes.data();
    size_t left = bytes.size();
    while (failedWith == 0 && left > 0) {
        const ssize_t n = write(t.fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            failedWith = errno;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (close(t.fd) != 0 && failedWith == 0) failedWith = errno;
    if (failedWith == 0 && rename(t.name.c_str(), t.target.c_str()) != 0) failedWith = errno;
    if (failedWith != 0) {
        unlink(t.name.c_str());
        return failure(path, "cannot write", failedWith);
    }
    return "";
}

std::string readWholeFile(const std::string& path, std::string& text, size_t limit) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::strerror(errno);
    char chunk[65536];
    size_t got = 0;
    bool tooLarge = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (text.size() + got > limit) {
            tooLarge = true;
            break;
        }
        text.append(chunk, got);
    }
    const bool failed = !tooLarge && std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (tooLarge) {
        text.clear();
        return "larger than " + std::to_string(limit >> 20) + " MiB";
    }
    return failed ? std::strerror(error) : "";
}
