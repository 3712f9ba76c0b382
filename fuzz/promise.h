// What a fuzz target does when the code under test breaks one of its promises: say
// which, with the text it concerns, and stop so libFuzzer keeps the input.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string_view>

// The parser the target exercises, for the report; each target defines it.
extern const char* const fuzzedParser;

[[noreturn]] inline void broken(const char* what, std::string_view detail) {
    std::fprintf(stderr, "%s broke a promise: %s: '%.*s'\n", fuzzedParser, what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

inline void check(bool ok, const char* what, std::string_view detail = {}) {
    if (!ok) broken(what, detail);
}

// One line that shows as it is: no newline, carriage return, tab, escape or NUL.
inline bool printable(std::string_view message) {
    for (const char c : message)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
    return true;
}
