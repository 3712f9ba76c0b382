// Windows only: UTF-8 names inside the program, UTF-16 at every system call, and the
// system's error codes told in the words the POSIX build uses, so both print the same.
#pragma once
#include <string>
#include <string_view>

namespace wide_text {

// nullopt-like: an empty result with `ok` false when `text` is not valid UTF-8.
std::wstring wide(std::string_view text, bool* ok = nullptr);
std::string utf8(std::wstring_view text);
// The message for a GetLastError() code: the C library's words where the code has an
// errno counterpart ("No such file or directory"), else the system's own, on one line.
std::string errorText(unsigned long code);

}  // namespace wide_text
