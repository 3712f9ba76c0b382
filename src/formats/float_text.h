// Doubles as text and back, the same on every build: the shortest text that reads back
// as the value, laid out as std::to_chars lays it out, and strict reading. Where the
// standard library lacks the floating-point std::to_chars and std::from_chars (the
// browser build's), header-only libraries do the same job, to the same characters.
#pragma once
#include <system_error>
#include <string>
#include <string_view>

// std::to_chars(value): the fewest digits that read back exactly (the closest such on a
// tie), written plain or with an exponent, whichever is shorter, plain on a tie.
std::string floatText(double value);
// std::from_chars(text, value, general) held to the whole text: std::errc() and the
// value; std::errc::invalid_argument when `text` is not a number from end to end (hex,
// blanks and a plus are not; "inf" and "nan" are, as for from_chars); and
// std::errc::result_out_of_range, `value` untouched, when a number's magnitude is beyond
// every double or below the smallest one.
std::errc readFloat(std::string_view text, double& value);

// The library-free versions (fmt's shortest digits, fast_float's reading), which the
// builds without the standard's use; the tests hold them to the standard's results.
std::string floatTextPortable(double value);
std::errc readFloatPortable(std::string_view text, double& value);
