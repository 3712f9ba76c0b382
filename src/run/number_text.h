// Reading the command line and line-based input files. Numbers are strict: the whole
// text must be the number, so "12x", " 12" or "" never slip through as 12 or 0.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Decimal integer with an optional sign, inside [low, high].
std::optional<int64_t> parseInteger(std::string_view text, int64_t low, int64_t high);
// Finite real in the usual decimal or exponent notation, an optional sign in front.
std::optional<double> parseReal(std::string_view text);

// `text` in single quotes, for messages about it; control characters as \xNN.
std::string quoted(std::string_view text);

// The lines of `text`, without their line breaks ("\n" or "\r\n"); a last line without
// a break counts, an empty text has none.
std::vector<std::string_view> splitLines(std::string_view text);
