#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>

#include "formats/number_text.h"
#include "system/settings_file.h"
#include "system/windows/wide_text.h"

std::string defaultSettingsPath() {
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    if (n <= 1) return "";
    std::wstring folder(n, L'\0');
    folder.resize(GetEnvironmentVariableW(L"APPDATA", folder.data(), n));
    if (folder.empty()) return "";
    return wide_text::utf8(folder) + "\\caveflyer\\settings";
}

std::string_view settingsPlaceHelp() { return "%APPDATA%\\caveflyer\\settings"; }

std::string_view newSettingsLineEnding() { return "\r\n"; }

namespace {

HANDLE openLock(const std::wstring& name) {
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether the open `h` is still the file at `name`: a holder that removed the lock file
// while another run waited on it leaves that run holding a file no one else will open.
bool stillNamed(HANDLE h, const std::wstring& name) {
    const HANDLE named = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;  // gone, or about to go
    BY_HANDLE_FILE_INFORMATION a, b;
    const bool same = GetFileInformationByHandle(h, &a) && GetFileInformationByHandle(named, &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                      a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(named);
    return same;
}

}  // namespace

SettingsLock::SettingsLock(const std::string& settingsPath) : lockPath_(settingsPath + ".lock") {
    const std::wstring name = wide_text::wide(lockPath_);
    // The system lets go of the range when the holder's handle closes or it dies.
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD code = 0;
    for (int attempt = 0;; ++attempt) {
        if (h == INVALID_HANDLE_VALUE) h = openLock(name);
        if (h == INVALID_HANDLE_VALUE) {
            // A file its holder has removed stays in the way until every handle on it closes.
            code = GetLastError() == ERROR_ACCESS_DENIED ? ERROR_LOCK_VIOLATION : GetLastError();
            if (code != ERROR_LOCK_VIOLATION || attempt == lastTry) break;
            std::this_thread::sleep_for(retryWait);
            continue;
        }
        OVERLAPPED at{};
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            if (stillNamed(h, name)) {
                handle_ = reinterpret_cast<intptr_t>(h);
                return;
            }
            CloseHandle(h);  // removed while we waited: the name's new file is the lock now
            h = INVALID_HANDLE_VALUE;
            code = ERROR_LOCK_VIOLATION;
        } else {
            code = GetLastError();
        }
        if (code != ERROR_LOCK_VIOLATION || attempt == lastTry) break;
        std::this_thread::sleep_for(retryWait);
    }
    error_ = escaped(lockPath_) + ": cannot lock: " +
             (code == ERROR_LOCK_VIOLATION ? std::string("another run holds it") : wide_text::errorText(code));
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

SettingsLock::~SettingsLock() {
    if (handle_ == -1) return;
    // Removed while still held, so no other run can take the file in between.
    DeleteFileW(wide_text::wide(lockPath_).c_str());
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool isReadOnlyFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide_text::wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

std::string makeFolderFor(const std::string& file) {
    const size_t end = file.find_last_of("/\\");
    if (end == std::string::npos || end == 0) return "";
    const std::string folder = file.substr(0, end);
    size_t from = 0;
    while (from <= folder.size()) {
        size_t sep = folder.find_first_of("/\\", from);
        if (sep == std::string::npos) sep = folder.size();
        const std::string at = folder.substr(0, sep);
        from = sep + 1;
        // "" before a leading separator, and "C:", are no folders to make.
        if (at.empty() || (at.size() == 2 && at[1] == ':')) continue;
        const std::wstring name = wide_text::wide(at);
        if (CreateDirectoryW(name.c_str(), nullptr)) continue;
        DWORD code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS) {
            const DWORD attributes = GetFileAttributesW(name.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            code = ERROR_DIRECTORY;
        }
        // A share's "\\server" and "\\server\share" cannot be made and need not be.
        if (folder.starts_with("\\\\") && std::count(at.begin(), at.end(), '\\') <= 3) continue;
        return escaped(folder) + ": cannot make the settings folder: " + wide_text::errorText(code);
    }
    return "";
}
