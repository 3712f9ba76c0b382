// What both systems' output files share: the messages, the names of temporaries and the
// reading of them back. Only the sides of output_file include this.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace output_parts {

std::string failure(const std::string& path, const std::string& what);

struct Split {
    std::string folder, base;
};
// The folder and the last name of `path`; `separators` are the characters that end a
// folder's name ("/" on POSIX, "/\\" on Windows). A bare name is in ".".
Split split(const std::string& path, std::string_view separators);

bool isFileName(const std::string& base);

// The longest name a folder entry may have on every file system we write to.
constexpr size_t longestName = 255;

// The temporary for `base` is stem(base) + PID + "-" + six random characters. The
// stem is ".BASE.tmp-" while that fits in `longestName`; a longer BASE is cut at a
// character and marked with a hash of the whole, so two long names keep apart.
std::string tempStem(const std::string& base);
constexpr size_t tempRandomChars = 6;
// The process id in a temporary named `entry` made for the same `stem`; nullopt when
// `entry` is no such temporary.
std::optional<int64_t> temporaryOwner(std::string_view entry, std::string_view stem);

}  // namespace output_parts
