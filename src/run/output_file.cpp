#include "run/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::string failure(const std::string& path, const std::string& what) { return path + ": " + what; }
std::string failure(const std::string& path, const std::string& what, int error) {
    return failure(path, what + ": " + std::strerror(error));
}

// The folder the file goes in, and a hidden temporary name template inside it.
bool tempTemplate(const std::string& path, std::string& templ) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") return false;
    templ = folder + (folder.back() == '/' ? "" : "/") + "." + base + ".tmp-XXXXXX";
    return true;
}

// "" when `path` is absent or an ordinary file; renaming over anything else (a folder,
// a device) is refused.
std::string checkTarget(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return failure(path, "is a directory");
        if (!S_ISREG(st.st_mode)) return failure(path, "is not an ordinary file");
    }
    return "";
}

// Opens a fresh temporary file beside `path`; -1 and `error` set on failure.
int openTemp(const std::string& path, std::string& tempName, std::string& error) {
    if (std::string e = checkTarget(path); !e.empty()) {
        error = e;
        return -1;
    }
    if (!tempTemplate(path, tempName)) {
        error = failure(path, "not a file name");
        return -1;
    }
    std::vector<char> name(tempName.begin(), tempName.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = failure(path, "cannot write", errno);
        return -1;
    }
    tempName = name.data();
    return fd;
}

}  // namespace

std::string checkWritable(const std::string& path) {
    std::string tempName, error;
    const int fd = openTemp(path, tempName, error);
    if (fd < 0) return error;
    close(fd);
    unlink(tempName.c_str());
    return "";
}

std::string writeFileAtomically(const std::string& path, std::string_view bytes) {
    std::string tempName, error;
    const int fd = openTemp(path, tempName, error);
    if (fd < 0) return error;

    // mkstemp makes the file private; give it the mode an ordinary new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    int failedWith = 0;
    if (fchmod(fd, 0666 & ~mask) != 0) failedWith = errno;

    const char* data = bytes.data();
    size_t left = bytes.size();
    while (failedWith == 0 && left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            failedWith = errno;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (close(fd) != 0 && failedWith == 0) failedWith = errno;
    if (failedWith == 0 && rename(tempName.c_str(), path.c_str()) != 0) failedWith = errno;
    if (failedWith != 0) {
        unlink(tempName.c_str());
        return failure(path, "cannot write", failedWith);
    }
    return "";
}

std::string readWholeFile(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::strerror(errno);
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    return failed ? std::strerror(error) : "";
}
