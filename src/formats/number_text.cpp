#include "formats/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "formats/float_text.h"

namespace {
// from_chars takes a minus but no plus; allow one plus, never a second sign ("+-5").
bool stripPlus(std::string_view& text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
    }
    return !text.empty();
}
}  // namespace

std::optional<int64_t> parseInteger(std::string_view text, int64_t low, int64_t high) {
    if (!stripPlus(text)) return std::nullopt;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<double> parseReal(std::string_view text, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    if (!stripPlus(text)) return std::nullopt;
    double value = 0.0;
    const std::errc ec = readFloat(text, value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars gives no value out of range; strtod rounds the same validated text to
        // the nearest double, which is a real answer for "1e-400" and infinite for "1e400".
        value = std::strtod(std::string(text).c_str(), nullptr);
        if (!std::isfinite(value)) {
            if (tooLarge) *tooLarge = true;
            return std::nullopt;
        }
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;  // "inf", "nan"
    return value;
}

namespace {

// The length of the well-formed UTF-8 character that starts `text`, 0 when it is none
// (a stray continuation byte, an overlong or cut-short form, a surrogate, past U+10FFFF).
size_t utf8Length(std::string_view text) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(0);
    size_t length = 0;
    unsigned low = 0x80, high = 0xbf;  // the second byte's range
    if (lead >= 0xc2 && lead <= 0xdf) length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (text.size() < length || at(1) < low || at(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((at(i) & 0xc0) != 0x80) return 0;
    return length;
}

}  // namespace

std::string escaped(std::string_view text, size_t limit) {
    // Control characters, and bytes that are no UTF-8 text, are written as \xNN: a
    // message stays one printable line that no terminal reads as a command, and a NUL
    // cannot cut it short when it is printed as a C string. Names in UTF-8 show as they are.
    static constexpr char hex[] = "0123456789abcdef";
    const std::string_view shown = text.substr(0, limit);
    std::string out;
    out.reserve(shown.size() + 24);
    for (size_t i = 0; i < shown.size();) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        size_t length = byte < 0x80 ? 1 : utf8Length(shown.substr(i));
        // C1 controls (U+0080..U+009F) are commands to a terminal too.
        const bool control = byte < 32 || byte == 127 || (byte == 0xc2 && length == 2 &&
                                                          static_cast<unsigned char>(shown[i + 1]) < 0xa0);
        if (length == 0 || control) {
            length = length == 0 ? 1 : length;
            for (size_t k = 0; k < length; ++k) {
                const auto b = static_cast<unsigned char>(shown[i + k]);
                out += "\\x";
                out += hex[b >> 4];
                out += hex[b & 15];
            }
        } else {
            out.append(shown.substr(i, length));
        }
        i += length;
    }
    if (shown.size() < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string quoted(std::string_view text) {
    constexpr size_t shownBytes = 64;
    std::string out(1, '\'');
    out += escaped(text.substr(0, shownBytes));
    out += '\'';
    // The cut mark goes outside the quotes, so the quoted part is what the text starts with.
    if (text.size() > shownBytes) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t next = text.find('\n', pos);
        if (next == std::string_view::npos) next = text.size();
        std::string_view line = text.substr(pos, next - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = next + 1;
    }
    return lines;
}

std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}
