// The files a run reads and writes: inputs read whole, outputs either complete or not
// there at all. One promise for every system; each system keeps it in its own terms
// (posix/output_file.cpp, windows/output_file.cpp). Names are UTF-8 everywhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Whether `path` can be written, probed before the run so a long run cannot end in
// a failure: "" when it can, else a message naming the file. The running program, by
// any name or link, is never an output.
std::string checkWritable(const std::string& path);
// Writes `bytes` to the file `path` names. "" on success, else a message naming the file.
// An ordinary file (or a name still free) is written to a temporary beside it, then put
// in its place in one atomic step: it is complete or not changed at all, whatever stops
// the process. A symlink stays a link: the file it points at is replaced. An existing
// file keeps its permission bits (on Windows, its attributes). No temporary is left
// behind, and one left by an earlier run that has died is removed. Any name the file
// system takes works, up to its longest.
// A stream (a terminal, a pipe, a character device, or the program's own standard
// output and error by any name, such as /dev/stdout) is written directly, with no
// temporary and no rename, so a shell's `>>` appends.
std::string writeFileAtomically(const std::string& path, std::string_view bytes);

// Far above any real session's script, so that /dev/zero cannot eat the memory.
constexpr size_t maxInputBytes = size_t{64} << 20;
// Reads all of `path` into `text`: "" on success, else why not (a folder, for one, opens
// but cannot be read; more than `limit` bytes are refused unread).
std::string readWholeFile(const std::string& path, std::string& text, size_t limit = maxInputBytes);
// As readWholeFile, for a file that must be an ordinary one: it is opened without
// waiting (a FIFO with no writer never holds the caller up), and anything else is
// refused with "is not an ordinary file". `missing` is set, and "" returned, when
// there is no such file.
std::string readOrdinaryFile(const std::string& path, std::string& text, size_t limit, bool& missing);
// "larger than 64 KiB", "larger than 64 MiB": the refusal of readWholeFile.
std::string sizeLimitText(size_t limit);

// What a path stands for, whatever its spelling, links or hard links: an existing file by
// its volume and its number there (device and inode; volume serial and file index), a
// file still to be made by its folder's and its own name.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;
    std::string name;  // empty for an existing file
    bool operator==(const FileIdentity&) const = default;
};
// nullopt when it cannot be told (the folder is missing, say): such a path fails its
// own probe.
std::optional<FileIdentity> fileIdentity(const std::string& path);
// The running program's file; nullopt where the system cannot tell.
std::optional<FileIdentity> runningProgramIdentity();

// The file `path` ends at after following symlinks (the path itself if it is none, or
// the link's target when that does not exist yet).
std::string followLinks(const std::string& path);
