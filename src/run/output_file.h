// The files a run reads and writes: inputs read whole, outputs either complete or not
// there at all.
#pragma once
#include <string>
#include <string_view>

// Whether `path` can be written, probed before the run so a long run cannot end in
// a failure: "" when it can, else a message naming the file.
std::string checkWritable(const std::string& path);
// Writes `bytes` to a temporary name beside `path`, then renames it over `path`.
// "" on success, else a message naming the file; no temporary file is left behind.
std::string writeFileAtomically(const std::string& path, std::string_view bytes);

// Reads all of `path` into `text`: "" on success, else why not (a folder, for one,
// opens but cannot be read).
std::string readWholeFile(const std::string& path, std::string& text);
