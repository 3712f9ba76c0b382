#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/output_file.h"
#include "system/recording_stream.h"

std::string RecordingStream::open(const std::string& path) {
    // Lines streamed into a pipe would come before the whole recording, not instead of it.
    struct stat st {};
    if (namesStandardOutput(path) || (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) return "";
    // Opened without waiting, so that a FIFO nobody reads fails instead of holding the run
    // up for ever; written with waiting, as any file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return errno == ENXIO ? "no program is reading this FIFO" : std::strerror(errno);
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    handle_ = fd;
    return "";
}

std::string RecordingStream::write(std::string_view bytes, size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::strerror(errno);
        }
        written += static_cast<size_t>(n);
    }
    return "";
}

void RecordingStream::cutTo(long long bytes) {
    if (ftruncate(static_cast<int>(handle_), static_cast<off_t>(bytes)) == 0)
        lseek(static_cast<int>(handle_), static_cast<off_t>(bytes), SEEK_SET);
}

void RecordingStream::close() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
}
