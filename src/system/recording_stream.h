// The file a recording streams into, the same promise on every system (posix/, windows/).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The file a recording streams into (a side per system): made or emptied at open, held by this process alone (no
// child it starts inherits it), and written one whole chunk at a time.
class RecordingStream {
public:
    RecordingStream() = default;
    ~RecordingStream() { close(); }
    RecordingStream(const RecordingStream&) = delete;
    RecordingStream& operator=(const RecordingStream&) = delete;

    // "" or why the file cannot be written. Only a file is streamed into: a stream (a
    // terminal, a pipe, a FIFO, standard output by any name) stays closed here, and gets
    // the recording once, whole, when the session ends.
    std::string open(const std::string& path);
    bool isOpen() const { return handle_ != -1; }
    // All of `bytes`, or why not; `written` tells how many went out before a failure.
    std::string write(std::string_view bytes, size_t& written);
    // Cuts the file back to its first `bytes`, so that no half line stays; writing goes on
    // from there.
    void cutTo(long long bytes);
    void close();

private:
    intptr_t handle_ = -1;
};

