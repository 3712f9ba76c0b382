// The files a run reads and writes: inputs read whole, outputs either complete or not
// there at all. One promise for every system; each system keeps it in its own terms
// (posix/output_file.cpp, windows/output_file.cpp). Names are UTF-8 everywhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether `path` can be written, probed before the run so a long run cannot end in
// a failure: "" when it can, else a message naming the file. The running program, by
// any name or link, is never an output, nor any other program of its install. A file
// that is read-only (for everyone, or for this user) is refused and kept, as the settings
// file is. A file that cannot be made in its folder names the folder. A FIFO that no
// program reads is refused at once, never waited on; one that is read stays open from the
// probe until its output is written. On Windows a name the system keeps for a device
// (AUX, COM1, LPT1, PRN, with any extension) is refused: it would hang or swallow the bytes.
std::string checkWritable(const std::string& path);
// Writes `bytes` to the file `path` names. "" on success, else a message naming the file.
// An ordinary file (or a name still free) is written to a temporary beside it, then put
// in its place in one atomic step: it is complete or not changed at all, whatever stops
// the process. A symlink stays a link: the file it points at is replaced. A file with more
// than one hard link stays one file under all its names: it is written in place, so it
// is not atomic. An existing file keeps its permission bits (on Windows, its attributes).
// No temporary is left behind, and one left by an earlier run that has died is removed.
// Any name the file system takes works, up to its longest.
// A stream (a terminal, a pipe, a character device, or the program's own standard
// output and error by any name, such as /dev/stdout) is written directly, with no
// temporary and no rename, so a shell's `>>` appends. A stream opened by name never holds
// the run up for ever: a stop request while its reader keeps it waiting ends the write.
std::string writeFileAtomically(const std::string& path, std::string_view bytes);

// Whether `path` is this process's standard output, by any name: /dev/stdout, /dev/fd/1,
// or the terminal or FIFO it is.
bool namesStandardOutput(const std::string& path);
// For a run with an output on standard output: from here on what the program prints
// (the game's text, notices) goes to standard error, and standard output carries that
// output's bytes alone. Names of standard output reach it as before.
void keepStandardOutputForOutputs();

// Far above any real session's script, so that /dev/zero cannot eat the memory.
constexpr size_t maxInputBytes = size_t{64} << 20;
// Reads all of `path` into `text`: "" on success, else why not (a folder, for one, opens
// but cannot be read; more than `limit` bytes are refused unread; on Windows a device's
// reserved name, as for outputs).
std::string readWholeFile(const std::string& path, std::string& text, size_t limit = maxInputBytes);
// As readWholeFile, for a file that must be an ordinary one: it is opened without
// waiting (a FIFO with no writer never holds the caller up), and anything else is
// refused with "is not an ordinary file". `missing` is set, and "" returned, when
// there is no such file.
std::string readOrdinaryFile(const std::string& path, std::string& text, size_t limit, bool& missing);
// A file read a line at a time, a piece of it in memory at once (a long script, say).
class InputLines {
public:
    InputLines() = default;
    ~InputLines() { close(); }
    InputLines(const InputLines&) = delete;
    InputLines& operator=(const InputLines&) = delete;
    // "" once `path` is open, else why not. No more than `limit` bytes are read in all:
    // a longer file ends next() with the refusal of readWholeFile.
    std::string open(const std::string& path, size_t limit = maxInputBytes);
    // The next line, without its "\n", into `line` (good until the next call); false at
    // the end, or on a failure, which error() then gives.
    bool next(std::string_view& line);
    const std::string& error() const { return error_; }
    // Whether it is an ordinary file, which can be opened again and read the same.
    bool ordinary() const { return ordinary_; }

private:
    // Up to `size` more bytes into `to`: how many (0 at the end), or -1 with error_ set.
    long long readSome(char* to, size_t size);
    void close();

    intptr_t handle_ = -1;
    std::string buffer_;
    size_t start_ = 0;  // where the unread part of buffer_ begins
    size_t total_ = 0;  // bytes read so far
    size_t limit_ = maxInputBytes;
    bool ended_ = false;
    bool ordinary_ = false;
    std::string error_;
};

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
// The other programs of the running one's install, those that are there: on Windows the
// twin beside it (caveflyer.com beside caveflyer.exe, and the other way round); none on
// POSIX, whose install has one program.
std::vector<FileIdentity> otherProgramIdentities();

// The file `path` ends at after following symlinks (the path itself if it is none, or
// the link's target when that does not exist yet).
std::string followLinks(const std::string& path);
