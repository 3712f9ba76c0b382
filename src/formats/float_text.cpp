#include "formats/float_text.h"

#include <charconv>
#include <cmath>
#include <version>

#define FMT_HEADER_ONLY
#include <fast_float/fast_float.h>
#include <fmt/format.h>

std::string floatTextPortable(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    // fmt's "{}" is the shortest round-trip text, closest on a tie, but laid out in its
    // own way: take its digits and their decimal exponent and lay them out anew.
    const std::string shortest = fmt::format("{}", value);
    std::string digits;
    int pointAt = -1;  // digits before the decimal point
    int exponent = 0;
    bool negative = false;
    for (size_t i = 0; i < shortest.size(); ++i) {
        const char c = shortest[i];
        if (c == '-') negative = true;
        else if (c == '.') pointAt = static_cast<int>(digits.size());
        else if (c == 'e') {
            exponent = std::stoi(shortest.substr(i + 1));
            break;
        } else digits += c;
    }
    if (pointAt < 0) pointAt = static_cast<int>(digits.size());
    // value = 0.DIGITS x 10^(pointAt + exponent), with DIGITS free of zeros at either end.
    size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0') ++lead;
    if (lead == digits.size()) return negative ? "-0" : "0";
    int scale = pointAt + exponent - static_cast<int>(lead);
    digits.erase(0, lead);
    while (digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());

    std::string plain;
    if (scale >= n) {
        // A whole number is written out exactly, not as its shortest digits and zeros
        // (the two differ from 2^53 on); the length is the same either way.
        plain = fmt::format("{:.0f}", std::fabs(value));
    } else if (scale > 0) {
        plain = digits;
        plain.insert(scale, 1, '.');
    } else {
        plain = "0.";
        plain.append(-scale, '0');
        plain += digits;
    }

    const int e = scale - 1;
    std::string scientific = digits;
    if (n > 1) scientific.insert(1, 1, '.');
    scientific += e < 0 ? "e-" : "e+";
    const int magnitude = e < 0 ? -e : e;
    if (magnitude < 10) scientific += '0';
    scientific += std::to_string(magnitude);

    const std::string& pick = scientific.size() < plain.size() ? scientific : plain;
    return negative ? "-" + pick : pick;
}

std::errc readFloatPortable(std::string_view text, double& value) {
    double read = 0.0;
    const char* end = text.data() + text.size();
    const auto result = fast_float::from_chars(text.data(), end, read, fast_float::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || text.empty()) return std::errc::invalid_argument;
    // fast_float rounds a number beyond the doubles to infinity and one below them to
    // zero; the standard calls both out of range. "inf" and "nan" are words, not digits.
    const size_t first = text[0] == '-' ? 1 : 0;
    const bool digits = first < text.size() && (text[first] == '.' || (text[first] >= '0' && text[first] <= '9'));
    if (digits && std::isinf(read)) return std::errc::result_out_of_range;
    if (digits && read == 0.0)
        for (const char c : text) {
            if (c == 'e' || c == 'E') break;
            if (c >= '1' && c <= '9') return std::errc::result_out_of_range;
        }
    value = read;
    return std::errc();
}

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L

std::string floatText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::errc readFloat(std::string_view text, double& value) {
    double read = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), read, std::chars_format::general);
    if (end != text.data() + text.size() || text.empty()) return std::errc::invalid_argument;
    if (ec == std::errc()) value = read;
    return ec;
}

#else

std::string floatText(double value) { return floatTextPortable(value); }
std::errc readFloat(std::string_view text, double& value) { return readFloatPortable(text, value); }

#endif
