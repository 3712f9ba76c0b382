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
// Finite real in the usual decimal or exponent notation, an optional sign in front; a
// number too small for a double is its nearest one (0 or a subnormal). `tooLarge` is set
// when the text is a number whose magnitude no double reaches.
std::optional<double> parseReal(std::string_view text, bool* tooLarge = nullptr);

// `text` for messages, one printable line: control characters, and bytes that are no
// UTF-8 text, as \xNN (a UTF-8 name shows as it is), and past
// `limit` bytes cut, the cut marked with "..." and the full length.
std::string escaped(std::string_view text, size_t limit = 200);
// `text` escaped in single quotes, cut shorter: an echoed value only has to be recognised.
std::string quoted(std::string_view text);

// `text` without a UTF-8 byte-order mark at its start, which some editors write.
std::string_view withoutByteOrderMark(std::string_view text);

// The lines of `text`, without their line breaks ("\n" or "\r\n"); a last line without
// a break counts, an empty text has none.
std::vector<std::string_view> splitLines(std::string_view text);
