/*
 * Writes a recording to a disk file through one handle, which handle_ holds from open() to
 * close(). An empty result from open() does not prove that a file is open, as standard output and
 * targets that are not disk files give it too. write() and cutTo() use the handle unchecked, so
 * they need an open() that stored one.
 */
#include <windows.h>

#include "system/output_file.h"
#include "system/recording_stream.h"
#include "system/windows/wide_text.h"

namespace {
HANDLE handleOf(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

std::string RecordingStream::open(const std::string& path) {
    if (namesStandardOutput(path)) return "";
    bool ok = false;
    const std::wstring name = wide_text::wide(path, &ok);
    if (!ok) return wide_text::errorText(ERROR_INVALID_NAME);
    // No security attributes: the handle is not inheritable, so no child holds the file.
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return wide_text::errorText(GetLastError());
    // Lines streamed into a console or a pipe would come before the whole recording.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return "";
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    return "";
}

std::string RecordingStream::write(std::string_view bytes, size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const size_t left = bytes.size() - written;
        DWORD n = 0;
        // WriteFile takes a DWORD count, so pieces stop at 1 GiB: 2.5 GiB goes as 1, 1 and 0.5.
        // After a failure, `written` still counts the earlier pieces.
        if (!WriteFile(handleOf(handle_), bytes.data() + written, left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left),
                       &n, nullptr))
            return wide_text::errorText(GetLastError());
        written += n;
    }
    return "";
}

void RecordingStream::cutTo(long long bytes) {
    LARGE_INTEGER at;
    at.QuadPart = bytes;
    // SetEndOfFile cuts at the file pointer, so the pointer moves first; the next write continues
    // from there.
    if (SetFilePointerEx(handleOf(handle_), at, nullptr, FILE_BEGIN)) SetEndOfFile(handleOf(handle_));
}

void RecordingStream::close() {
    if (handle_ != -1) CloseHandle(handleOf(handle_));
    handle_ = -1;
}
