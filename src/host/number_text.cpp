/*
 * Parses whole strings as numbers, giving no value for anything malformed or out of range, and
 * quotes text.
 */
#include "host/number_text.h"

#include <charconv>
#include <cmath>

namespace {
// from_chars takes a minus but no plus; allow one plus, never a second sign ("+-5").
bool stripPlus(std::string_view& text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
    }
    // A lone plus leaves nothing and is refused like empty text.
    return !text.empty();
}
}  // namespace

std::optional<int64_t> parseInteger(std::string_view text, int64_t low, int64_t high) {
    if (!stripPlus(text)) return std::nullopt;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used, so 12x fails; a value too large for int64_t fails through ec.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<double> parseReal(std::string_view text) {
    if (!stripPlus(text)) return std::nullopt;
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // from_chars also accepts inf and nan, which are refused here.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Adds the quotes only; a quote inside the text is not escaped.
std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    out += text;
    out += '\'';
    return out;
}
