// Output files on Windows: identity by volume serial number and file index, replace by
// MoveFileExW, temporaries told stale by whether their process still runs. Names are
// UTF-8 here and UTF-16 at each call.
#include <windows.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/number_text.h"
#include "system/output_file.h"
#include "system/output_file_parts.h"
#include "system/windows/wide_text.h"

using output_parts::failure;
using wide_text::errorText;
using wide_text::wide;

namespace {

// The code is an argument and not read here, so a caller can pass a constant such as
// ERROR_INVALID_NAME where no system call has set one.
std::string systemFailure(const std::string& path, const std::string& what, DWORD code) {
    return failure(path, what + ": " + errorText(code));
}

output_parts::Split split(const std::string& path) { return output_parts::split(path, "/\\"); }

// The folder must not be empty, since its last character is read. A drive's colon gets no
// backslash: "C:" and "a.txt" give "C:a.txt", in that drive's current folder, where "C:\a.txt"
// would be in its root.
std::string joined(const std::string& folder, const std::string& name) {
    const char last = folder.back();
    return folder + (last == '/' || last == '\\' || last == ':' ? "" : "\\") + name;
}

// Owns one handle and closes it at the end of the scope; copying is off, so it is closed once.
// Both empty values count, because CreateFileW fails with INVALID_HANDLE_VALUE and OpenProcess
// with null.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
    }
    bool open() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

// Opens `path` for nothing but its facts; folders too.
HANDLE openForFacts(const std::string& path) {
    bool ok = false;
    const std::wstring name = wide(path, &ok);
    if (!ok) {
        // No system call has failed at this point, so the last error is set by hand: findTarget
        // reads GetLastError() when it gets no handle.
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    // An access of 0 asks for neither reading nor writing, so a file another program holds can
    // still be looked at. Folders open only with FILE_FLAG_BACKUP_SEMANTICS. A link is followed to
    // what it names, which followLinks relies on.
    return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<FileIdentity> identityOf(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
    // The two halves make one 64-bit index: high 1 and low 2 give 0x100000002. The name stays
    // empty for a file that exists; fileIdentity fills it in for one that does not.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, ""};
}

// Windows names ignore case: one folder's "Out.json" and "out.json" are one file.
std::string foldedCase(const std::string& name) {
    std::wstring w = wide(name);
    if (!w.empty()) CharLowerBuffW(w.data(), static_cast<DWORD>(w.size()));
    return wide_text::utf8(w);
}

// Windows keeps these names for devices in every folder, whatever extension follows:
// opening one reaches the device (a serial port that never answers, say), not a file.
// NUL and CON are left to mean what a player means by them.
bool reservedDeviceName(const std::string& base) {
    // Cut at the first dot and not the last, then stripped of spaces at the end: "com1 .tar.gz"
    // gives "com1", then "COM1" below, and is reserved. Without a dot the whole name is the stem.
    std::string stem = base.substr(0, base.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    // Only ASCII letters are raised, which leaves the bytes of longer UTF-8 characters as they are
    // for the superscript test below.
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (stem == "AUX" || stem == "PRN") return true;
    if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
    // Just one digit may follow: "COM1" is reserved, while "COM10" and a bare "COM" are ordinary
    // names.
    const std::string number = stem.substr(3);
    // The digits, and the superscript one, two and three Windows counts as digits here.
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xc2\xb9" ||
           number == "\xc2\xb2" || number == "\xc2\xb3";
}
const char* const reservedText = "a name Windows keeps for a device";

// Doubt counts as running, so that a live run's temporary is not deleted. OpenProcess gives
// ERROR_INVALID_PARAMETER for an id no process has; another failure is taken to mean there is one.
bool processRuns(DWORD pid) {
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.open()) return GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it runs
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it, so its exit
    // code decides.
    return !GetExitCodeProcess(process.h, &code) || code == STILL_ACTIVE;
}

// Clears what runs that died left beside the output. The search pattern is only a first sieve: a
// name goes only if temporaryOwner finds a process id in it, and that process is neither this one
// nor still running.
void removeStaleTemporaries(const std::string& folder, const std::string& base) {
    const std::string stem = output_parts::tempStem(base);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(joined(folder, stem) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = wide_text::utf8(found.cFileName);
        const auto pid = output_parts::temporaryOwner(name, stem);
        if (!pid || static_cast<DWORD>(*pid) == GetCurrentProcessId() || processRuns(static_cast<DWORD>(*pid)))
            continue;
        // The result is not looked at: a leftover that cannot be deleted does not stop the write
        // that is about to begin.
        DeleteFileW(wide(joined(folder, name)).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Gives 0 or the system's error code. Bytes before a failure may already be out, so a caller that
// needs all or nothing writes to a temporary.
DWORD writeAll(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, and a larger size would be cut short by the cast. In
        // pieces of at most 1 GiB, 2.5 GiB goes out as 1, 1 and 0.5.
        const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) return GetLastError();
        // Moves on by what was really written, which can be less than was asked for.
        bytes.remove_prefix(written);
    }
    return 0;
}

// Standard output as the run was started with, once keepStandardOutputForOutputs() has
// sent the program's own printing to standard error; null until then.
HANDLE keptStandardOutput = nullptr;

// Where the bytes go: a handle already open (standard output by name), a stream opened
// by name (a console, a pipe, NUL), or a temporary moved over an ordinary file.
struct Target {
    // linked is an ordinary file with more than one hard link, overwritten in place. file is the
    // default, so a name that nothing has yet is made through a temporary.
    enum class Kind { standard, stream, linked, file } kind = Kind::file;
    HANDLE standard = INVALID_HANDLE_VALUE;  // not ours to close
    std::string file;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;  // file: the attributes the file keeps
};

// Fills in `t` and returns "", or returns why the path cannot be written. Messages show `path` as
// the caller gave it, while the checks look at t.file, where its links lead. No output bytes are
// written here, so checkWritable and writeFileAtomically both begin with it.
std::string findTarget(const std::string& path, Target& t) {
    if (path == "/dev/stdout" || path == "/dev/stderr") {
        t.kind = Target::Kind::standard;
        t.standard = GetStdHandle(path == "/dev/stdout" ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
        // Once keepStandardOutputForOutputs() has run, STD_OUTPUT_HANDLE leads to standard error,
        // so the kept handle has to win.
        if (path == "/dev/stdout" && keptStandardOutput) t.standard = keptStandardOutput;
        return t.standard == INVALID_HANDLE_VALUE || !t.standard ? systemFailure(path, "cannot write", ERROR_INVALID_HANDLE)
                                                                 : "";
    }
    // Links are followed first: moving a temporary over a link would replace the link and leave
    // the file it names unchanged.
    t.file = followLinks(path);
    // Asked before the name is opened below, since opening is what reaches the device.
    if (reservedDeviceName(split(t.file).base)) return failure(path, std::string("cannot write: ") + reservedText);
    bool ok = false;
    const std::wstring name = wide(t.file, &ok);
    if (!ok) return systemFailure(path, "cannot write", ERROR_INVALID_NAME);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A device answers CreateFile but has no attributes: CON, NUL, a named pipe.
        Handle device(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
        // A name that does not open is taken for a file still to be made: the kind stays file, and
        // a folder that is missing or refuses shows up in openTemp.
        if (device.open() && GetFileType(device.h) != FILE_TYPE_DISK) {
            t.kind = Target::Kind::stream;
            return "";
        }
    } else {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return failure(path, "is a directory");
        Handle file(openForFacts(t.file));
        if (!file.open()) return systemFailure(path, "cannot write", GetLastError());
        if (GetFileType(file.h) != FILE_TYPE_DISK) {
            t.kind = Target::Kind::stream;
            return "";
        }
        const std::optional<FileIdentity> id = identityOf(file.h);
        // `self` is tested on its own because two empty optionals compare equal: without that, a
        // file whose identity cannot be read would pass for the running program. Comparing
        // identities also catches another spelling or a hard link.
        if (const auto self = runningProgramIdentity(); self && self == id)
            return failure(path, "is the running program");
        for (const FileIdentity& other : otherProgramIdentities())
            if (other == id) return failure(path, "is a program of the game");
        if (attributes & FILE_ATTRIBUTE_READONLY) return failure(path, "is read-only, so it is not replaced");
        // A move would give this name a new file and leave the other names the old one.
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(file.h, &info) && info.nNumberOfLinks > 1) t.kind = Target::Kind::linked;
        // Keeps only bits that SetFileAttributesW can give back after the move. An archived and
        // compressed file, 0x820, keeps 0x20.
        t.attributes = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        // Windows writes "no attributes" as FILE_ATTRIBUTE_NORMAL and not as 0.
        if (t.attributes == 0) t.attributes = FILE_ATTRIBUTE_NORMAL;
    }
    if (!output_parts::isFileName(split(t.file).base)) return failure(path, "not a file name");
    return "";
}

// Closes and deletes nothing by itself: whoever gets an open `h` must close it, then move or
// delete `name`. An invalid `h` means openTemp failed and has set its error.
struct Temp {
    HANDLE h = INVALID_HANDLE_VALUE;
    std::wstring name;
};

// Opens a fresh temporary beside `file`, not inherited by any child.
Temp openTemp(const std::string& shown, const std::string& file, std::string& error) {
    Temp t;
    // The temporary shares the output's folder, and so its volume: MoveFileExW as called below
    // does not move a file to another volume.
    const output_parts::Split where = split(file);
    removeStaleTemporaries(where.folder, where.base);
    // The process id in the name is what removeStaleTemporaries later reads to tell whether the
    // maker still runs.
    const std::string stem =
        joined(where.folder, output_parts::tempStem(where.base)) + std::to_string(GetCurrentProcessId()) + "-";
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Kept from call to call, so that two temporaries made within one clock tick still get
    // different names.
    static unsigned long long counter = GetTickCount64();
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long long n = ++counter * 2654435761u + GetTickCount64();
        std::string random(output_parts::tempRandomChars, 'a');
        // Spells n in base 36, lowest digit first: 38 gives 'c' (38 % 36 = 2), then 'b' (38 / 36 =
        // 1), then 'a' to the end. The names need not be hard to guess; CREATE_NEW below settles
        // whether one is free.
        for (char& c : random) {
            c = letters[n % 36];
            n /= 36;
        }
        t.name = wide(stem + random);
        // CREATE_NEW fails if the name is taken, so no existing file is overwritten. The share
        // mode of 0 keeps others out until the handle is closed.
        t.h = CreateFileW(t.name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (t.h != INVALID_HANDLE_VALUE) return t;
        // Only a taken name is worth another try; a refusal by the folder would be the same a
        // hundred times over.
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    // The file is made in its folder: a folder that refuses is the reason, not the file.
    const DWORD why = GetLastError();
    // `shown` is the path as the caller wrote it; where.folder is where the temporary was really
    // tried, which can be elsewhere once links are followed.
    error = why == ERROR_PATH_NOT_FOUND
                ? systemFailure(shown, "cannot write", why)
                : failure(shown, "cannot write in the folder '" + escaped(where.folder) + "': " + errorText(why));
    return t;
}

}  // namespace

// Gives the path back unchanged when its last part is no link or cannot be resolved, so a caller
// always has a name to go on with and meets the failure when it uses it.
std::string followLinks(const std::string& path) {
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    Handle file(openForFacts(path));
    if (!file.open()) return path;
    std::vector<wchar_t> final(32768);
    const DWORD n = GetFinalPathNameByHandleW(file.h, final.data(), static_cast<DWORD>(final.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // On success the count leaves out the closing null; when the buffer is too small it is the
    // size needed. So a count that reaches the buffer's size is a failure.
    if (n == 0 || n >= final.size()) return path;
    std::wstring_view result(final.data(), n);
    // The longer prefix is tried first, as the shorter one matches it too.
    // "\\?\UNC\server\share\a" loses 8 characters and gets "\\" back; "\\?\C:\a" loses 4 and
    // becomes "C:\a".
    if (result.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + wide_text::utf8(result.substr(8));
    if (result.starts_with(L"\\\\?\\")) result.remove_prefix(4);
    return wide_text::utf8(result);
}

// Lets paths be compared before the output exists: an existing file is known by its own numbers, a
// missing one by its folder's numbers and its name.
std::optional<FileIdentity> fileIdentity(const std::string& path) {
    {
        Handle file(openForFacts(path));
        if (file.open()) return identityOf(file.h);
    }
    const output_parts::Split where = split(followLinks(path));
    if (!output_parts::isFileName(where.base)) return std::nullopt;
    Handle folder(openForFacts(where.folder));
    if (!folder.open()) return std::nullopt;
    std::optional<FileIdentity> id = identityOf(folder.h);
    // Without the name, every missing file of one folder would look the same. Folded, "Out.json"
    // and "out.json" both become "out.json".
    if (id) id->name = foldedCase(where.base);
    return id;
}

std::optional<FileIdentity> runningProgramIdentity() {
    std::vector<wchar_t> name(32768);
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    // A path that did not fit is cut and reported as the buffer's full size, so that counts as
    // unknown too.
    if (n == 0 || n >= name.size()) return std::nullopt;
    Handle file(CreateFileW(name.data(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
    if (!file.open()) return std::nullopt;
    return identityOf(file.h);
}

std::vector<FileIdentity> otherProgramIdentities() {
    std::vector<wchar_t> name(32768);
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0 || n >= name.size()) return {};
    std::wstring self(name.data(), n);
    const size_t dot = self.find_last_of(L'.');
    // The last dot must come after the last slash: in "C:\v1.2\game" it belongs to the folder, so
    // there is no extension to swap.
    if (dot == std::wstring::npos || self.find_first_of(L"\\/", dot) != std::wstring::npos) return {};
    // The window program and the console program, built from one source, ship side by side.
    std::vector<FileIdentity> others;
    for (const wchar_t* extension : {L".exe", L".com"}) {
        const std::wstring twin = self.substr(0, dot) + extension;
        // Skips the running program itself, ignoring case, so "GAME.EXE" is not listed as its own
        // twin.
        if (CompareStringOrdinal(twin.c_str(), -1, self.c_str(), -1, TRUE) == CSTR_EQUAL) continue;
        Handle file(CreateFileW(twin.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
        if (!file.open()) continue;
        if (const auto id = identityOf(file.h)) others.push_back(*id);
    }
    return others;
}

// Tries what a later write would do, up to making the temporary and no further. The other kinds
// pass on findTarget's word alone, since trying them would touch the output itself.
std::string checkWritable(const std::string& path) {
    Target target;
    if (std::string error = findTarget(path, target); !error.empty()) return error;
    if (target.kind != Target::Kind::file) return "";
    std::string error;
    const Temp t = openTemp(path, target.file, error);
    if (t.h == INVALID_HANDLE_VALUE) return error;
    // Closed before it is deleted: opened without sharing, the file cannot be deleted while this
    // handle is open.
    CloseHandle(t.h);
    DeleteFileW(t.name.c_str());
    return "";
}

std::string writeFileAtomically(const std::string& path, std::string_view bytes) {
    Target target;
    if (std::string error = findTarget(path, target); !error.empty()) return error;
    if (target.kind == Target::Kind::standard) {
        const DWORD failedWith = writeAll(target.standard, bytes);
        return failedWith == 0 ? "" : systemFailure(path, "cannot write", failedWith);
    }
    if (target.kind == Target::Kind::linked) {
        // Every name keeps the one file; this write is in place, so not atomic.
        Handle file(CreateFileW(wide(target.file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr));
        if (!file.open()) return systemFailure(path, "cannot write", GetLastError());
        DWORD failedWith = writeAll(file.h, bytes);
        // The old contents are still there under the new: 60 bytes written over 100 leave the
        // position at 60, and this cuts off the other 40.
        if (failedWith == 0 && !SetEndOfFile(file.h)) failedWith = GetLastError();
        return failedWith == 0 ? "" : systemFailure(path, "cannot write", failedWith);
    }
    if (target.kind == Target::Kind::stream) {
        Handle stream(CreateFileW(wide(target.file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
        if (!stream.open()) return systemFailure(path, "cannot write", GetLastError());
        const DWORD failedWith = writeAll(stream.h, bytes);
        return failedWith == 0 ? "" : systemFailure(path, "cannot write", failedWith);
    }

    std::string error;
    const Temp t = openTemp(path, target.file, error);
    if (t.h == INVALID_HANDLE_VALUE) return error;
    DWORD failedWith = writeAll(t.h, bytes);
    // CloseHandle stands first in the test so that it runs even after a failed write; the open
    // handle would block both the move and the delete. The write's own error is the one kept.
    if (!CloseHandle(t.h) && failedWith == 0) failedWith = GetLastError();
    const std::wstring file = wide(target.file);
    // A read-only file never gets here: findTarget refuses it.
    if (failedWith == 0 &&
        !MoveFileExW(t.name.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failedWith = GetLastError();
    // Only the temporary has been written so far, so removing it leaves the output as it was.
    if (failedWith != 0) {
        DeleteFileW(t.name.c_str());
        return systemFailure(path, "cannot write", failedWith);
    }
    // Set after the move, because the name now belongs to the new file, made with normal
    // attributes. A failure is not reported: the bytes are already in place.
    SetFileAttributesW(file.c_str(), target.attributes);
    return "";
}

bool namesStandardOutput(const std::string& path) { return path == "/dev/stdout"; }

void keepStandardOutputForOutputs() {
    // A second call would keep standard error, which is where stdout leads by then.
    if (keptStandardOutput) return;
    // Text still in the buffer belongs to the old standard output and has to leave before the
    // switch.
    std::fflush(stdout);
    // A descriptor of its own first: the one the runtime gives up below closes its handle.
    const int kept = _dup(_fileno(stdout));
    if (kept < 0) return;
    // The handle belongs to the descriptor `kept`, which stays open for the rest of the run:
    // closing it would close the handle as well.
    keptStandardOutput = reinterpret_cast<HANDLE>(_get_osfhandle(kept));
    // The C runtime and Windows each hold their own idea of standard output, so both are turned:
    // this for printf and its like, the next line for GetStdHandle.
    _dup2(_fileno(stderr), _fileno(stdout));
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
}

namespace {

// Appends to `text`, so what it already holds counts towards the limit. A failure empties it, so
// no caller is left with half a file.
std::string readAll(HANDLE h, std::string& text, size_t limit) {
    // One buffer shared by every call, so two threads must not read at the same time.
    static char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, chunk, sizeof chunk, &got, nullptr)) {
            const DWORD code = GetLastError();
            if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return "";  // the writer is done
            text.clear();
            return errorText(code);
        }
        if (got == 0) return "";
        // Tested before appending, so `text` never grows past the limit. With a limit of 100 and
        // 60 held, 40 more bytes pass and 41 are refused.
        if (text.size() + got > limit) {
            text.clear();
            return sizeLimitText(limit);
        }
        text.append(chunk, got);
    }
}

// Opens `path` to be read; a folder is told apart, as POSIX's read tells it.
HANDLE openToRead(const std::string& path, DWORD& error, bool& folder) {
    bool ok = false;
    const std::wstring name = wide(path, &ok);
    folder = false;
    if (!ok) {
        error = ERROR_INVALID_NAME;
        return INVALID_HANDLE_VALUE;
    }
    // Asked first because CreateFileW, opened this way, refuses a folder with "access denied",
    // which would hide the real reason.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // `error` is not set on this path, so callers look at `folder` before it.
        folder = true;
        return INVALID_HANDLE_VALUE;
    }
    // Sharing everything lets other programs write, rename or delete the file while it is being
    // read.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return h;
}

}  // namespace

std::string readWholeFile(const std::string& path, std::string& text, size_t limit) {
    if (reservedDeviceName(split(path).base)) return reservedText;
    DWORD error = 0;
    bool folder = false;
    Handle file(openToRead(path, error, folder));
    if (folder) return "Is a directory";
    if (!file.open()) return errorText(error);
    return readAll(file.h, text, limit);
}

std::string readOrdinaryFile(const std::string& path, std::string& text, size_t limit, bool& missing) {
    missing = false;
    if (reservedDeviceName(split(path).base)) return reservedText;
    DWORD error = 0;
    bool folder = false;
    Handle file(openToRead(path, error, folder));
    if (folder) return "is not an ordinary file";
    if (!file.open()) {
        // A missing file is no error here: the result is "" with `missing` set and `text`
        // untouched, so a caller has to look at `missing` before using the text.
        missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return missing ? "" : errorText(error);
    }
    // Pipes and devices open like files, so they are told apart only now. readWholeFile leaves
    // this test out and reads them to their end.
    if (GetFileType(file.h) != FILE_TYPE_DISK) return "is not an ordinary file";
    return readAll(file.h, text, limit);
}

std::string InputLines::open(const std::string& path, size_t limit) {
    // Lets go of an earlier input and clears its state, so one object can be opened again and
    // again.
    close();
    limit_ = limit;
    if (reservedDeviceName(split(path).base)) return reservedText;
    DWORD error = 0;
    bool folder = false;
    const HANDLE h = openToRead(path, error, folder);
    if (folder) return "Is a directory";
    if (h == INVALID_HANDLE_VALUE) return errorText(error);
    ordinary_ = GetFileType(h) == FILE_TYPE_DISK;
    // Held as a plain number and not in a Handle, because it must outlive this call; close() gives
    // it back.
    handle_ = reinterpret_cast<intptr_t>(h);
    return "";
}

// Returns the number of bytes read, 0 at the end, or -1 with the reason in error_. The size is cut
// to 32 bits, so it must stay below 4 GiB.
long long InputLines::readSome(char* to, size_t size) {
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), to, static_cast<DWORD>(size), &got, nullptr)) {
        const DWORD error = GetLastError();
        // A pipe whose writer has gone has simply ended.
        if (error == ERROR_BROKEN_PIPE) return 0;
        error_ = errorText(error);
        return -1;
    }
    return got;
}

// May be called with nothing open: -1 is INVALID_HANDLE_VALUE as a number. It clears error_ too,
// so a reason must be read before closing.
void InputLines::close() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    buffer_.clear();
    start_ = total_ = 0;
    ended_ = ordinary_ = false;
    error_.clear();
}
