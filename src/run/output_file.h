// The files a run reads and writes: inputs read whole, outputs either complete or not
// there at all.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Whether `path` can be written, probed before the run so a long run cannot end in
// a failure: "" when it can, else a message naming the file.
std::string checkWritable(const std::string& path);
// Writes `bytes` to a temporary name beside the file `path` names, then renames it over
// that file. "" on success, else a message naming the file. A symlink stays a link: the
// file it points at is replaced. An existing file keeps its permission bits. No
// temporary is left behind, and one left by a killed earlier run of the same output is
// removed.
std::string writeFileAtomically(const std::string& path, std::string_view bytes);

// Far above any real session's script, so that /dev/zero cannot eat the memory.
constexpr size_t maxInputBytes = size_t{64} << 20;
// Reads all of `path` into `text`: "" on success, else why not (a folder, for one, opens
// but cannot be read; more than `limit` bytes are refused unread).
std::string readWholeFile(const std::string& path, std::string& text, size_t limit = maxInputBytes);

// What a path stands for, whatever its spelling, links or hard links: an existing file by
// its device and inode, a file still to be made by its folder's and its own name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // empty for an existing file
    bool operator==(const FileIdentity&) const = default;
};
// nullopt when it cannot be told (the folder is missing, say): such a path fails its
// own probe.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// The file `path` ends at after following symlinks (the path itself if it is none, or
// the link's target when that does not exist yet).
std::string followLinks(const std::string& path);
