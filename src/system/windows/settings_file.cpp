#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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

SettingsLock::SettingsLock(const std::string& settingsPath) {
    const std::string lockPath = settingsPath + ".lock";
    const HANDLE h = CreateFileW(wide_text::wide(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error_ = escaped(lockPath) + ": cannot lock: " + wide_text::errorText(GetLastError());
        return;
    }
    // The system lets go of the range when the holder's handle closes or it dies.
    for (int attempt = 0;; ++attempt) {
        OVERLAPPED at{};
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            handle_ = reinterpret_cast<intptr_t>(h);
            return;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION || attempt == lastTry) break;
        std::this_thread::sleep_for(retryWait);
    }
    const DWORD code = GetLastError();
    error_ = escaped(lockPath) + ": cannot lock: " +
             (code == ERROR_LOCK_VIOLATION ? std::string("another run holds it") : wide_text::errorText(code));
    CloseHandle(h);
}

SettingsLock::~SettingsLock() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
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
