#include "frontend/web/page_query.h"

#include <optional>

#include "formats/number_text.h"
#include "run/options.h"

namespace {

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// Form encoding: '+' is a space, %XX a byte; a broken escape is an error, not a guess.
std::optional<std::string> decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const auto hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
            if (!hi || !lo) return std::nullopt;
            out += static_cast<char>(*hi * 16 + *lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// A file served beside the page: letters, digits, '.', '_' and '-', not starting with a
// dot, so no path, parent or hidden file can be named.
bool plainFileName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

}  // namespace

PageQuery parsePageQuery(std::string_view search) {
    PageQuery q;
    if (search.starts_with('?')) search.remove_prefix(1);
    while (!search.empty()) {
        const size_t amp = search.find('&');
        const std::string_view pair = search.substr(0, amp);
        search = amp == std::string_view::npos ? std::string_view() : search.substr(amp + 1);
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        const std::optional<std::string> key = decode(pair.substr(0, eq));
        const std::optional<std::string> value =
            eq == std::string_view::npos ? std::optional<std::string>(std::nullopt) : decode(pair.substr(eq + 1));
        if (!key || (eq != std::string_view::npos && !value)) {
            q.error = "the page address has a broken %-escape";
            return q;
        }
        // Keys and values go back to the player escaped and cut, as the command line's do:
        // a %0A in the address cannot start a line of its own.
        const std::string shownKey = escaped(*key, 40);
        // The option table says which options the page takes, and how.
        const OptionDeclaration* option = findOptionDeclaration("--" + *key);
        const PageKey kind = option ? option->page : PageKey::none;
        if (kind == PageKey::value) {
            if (!value) {
                q.error = "?" + shownKey + " needs a value (?" + shownKey + "=...)";
                return q;
            }
            q.arguments.push_back("--" + *key + "=" + *value);
        } else if (kind == PageKey::flag) {
            // ?no-mouse, ?no-mouse=1 and ?no-mouse=true ask for it; =0 and =false do not.
            if (!value || *value == "1" || *value == "true") q.arguments.push_back("--" + *key);
            else if (*value != "0" && *value != "false") {
                q.error = "?" + shownKey + ": expected 1 or 0, got " + quoted(*value);
                return q;
            }
        } else if (kind == PageKey::file) {
            if (!value || !plainFileName(*value)) {
                q.error = "?" + shownKey + ": expected the name of a file beside the page (letters, digits, '.', '_', '-')";
                return q;
            }
            q.scriptName = *value;
            q.arguments.push_back("--" + *key + "=" + *value);
        } else if (kind == PageKey::refused) {
            q.error = "?" + shownKey + " is for the command line; a page cannot take it";
            return q;
        } else {
            q.error = "unknown page option " + quoted(*key);
            return q;
        }
    }
    return q;
}
