#include "system/terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The C library calls the NUL device a terminal too: only a real console counts, and
// only once it takes the escapes (Windows 10 and later, and Wine).
bool terminalShowsColour() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || out == nullptr || !GetConsoleMode(out, &mode)) return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

namespace {

bool kept = false;

}  // namespace

void keepUnreadStandardError() {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN) return;
    // A temporary file of the system's, gone when the process ends, as standard error.
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH || GetTempFileNameW(folder, L"cav", 0, name) == 0) return;
    const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_RDWR);
    if (fd < 0) {
        CloseHandle(file);
        return;
    }
    // A window program's stderr stream has no descriptor at all (freopen refuses to close
    // the one it lacks): descriptor 2 is made the file's, and the stream pointed at it.
    std::fflush(stderr);
    kept = _dup2(fd, 2) == 0;
    _close(fd);
    if (kept) {
        stderr->_file = 2;
        stderr->_flag |= _IOWRT;
    }
}

std::string keptStandardError() {
    if (!kept) return "";
    std::fflush(stderr);
    // Read through the descriptor: the stream is only ever written.
    const long end = _lseek(2, 0, SEEK_CUR);
    if (end <= 0 || _lseek(2, 0, SEEK_SET) != 0) return "";
    std::string text;
    char chunk[4096];
    for (int got; (got = _read(2, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
    _lseek(2, 0, SEEK_END);
    return text;
}
