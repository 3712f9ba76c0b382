#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/recording_stream.h"

std::string RecordingStream::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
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
