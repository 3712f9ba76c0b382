/*
 * Converts text between UTF-8 and UTF-16 and words system error codes. Each conversion calls the
 * system twice, first to measure and then to fill a string of that size. errorText() tries its
 * fixed wordings first, then takes the system's message through utf8().
 */
#include "system/windows/wide_text.h"

#include <windows.h>

namespace wide_text {

std::wstring wide(std::string_view text, bool* ok) {
    if (ok) *ok = true;
    // The system call refuses a length of 0, which would make empty text look invalid; here it
    // leaves `ok` true.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The flag makes malformed bytes fail instead of turning into U+FFFD, which would name a
    // different file. With the length given, no terminator is counted: the two bytes of "é" give n
    // = 1.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0) {
        if (ok) *ok = false;
        return {};
    }
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), n);
    return out;
}

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // No strict flag here: an unpaired surrogate becomes U+FFFD, so such a name does not convert
    // back to itself.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::string errorText(unsigned long code) {
    // The glibc wording, so a message reads the same on both systems.
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME: return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return "Permission denied";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "No space left on device";
    case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER: return "Invalid argument";
    case ERROR_DIRECTORY: return "Not a directory";
    case ERROR_DIR_NOT_EMPTY: return "Directory not empty";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "Cannot allocate memory";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return "Broken pipe";
    case ERROR_INVALID_HANDLE: return "Bad file descriptor";
    case ERROR_CANT_RESOLVE_FILENAME: return "Too many levels of symbolic links";
    default: break;
    }
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores its own buffer's address in `buffer`, hence the cast
    // and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 as they are, since no
    // arguments are passed.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n > 0 ? utf8(std::wstring_view(buffer, n)) : std::string();
    if (buffer) LocalFree(buffer);
    // System messages end in a full stop and a line break, which would split a caller's line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    // A code without a message still shows its number.
    return text.empty() ? "system error " + std::to_string(code) : text;
}

}  // namespace wide_text
