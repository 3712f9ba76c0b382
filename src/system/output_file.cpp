#include "system/output_file.h"

#include <climits>

#include "formats/number_text.h"
#include "system/output_file_parts.h"

namespace output_parts {

std::string failure(const std::string& path, const std::string& what) { return escaped(path) + ": " + what; }

Split split(const std::string& path, std::string_view separators) {
    const size_t at = path.find_last_of(separators);
    if (at == std::string::npos) return {".", path};
    return {at == 0 ? path.substr(0, 1) : path.substr(0, at), path.substr(at + 1)};
}

bool isFileName(const std::string& base) { return !base.empty() && base != "." && base != ".."; }

namespace {

// The pid goes up to ten digits on either system.
constexpr size_t temporaryTail = 10 + 1 + tempRandomChars;

std::string hashText(std::string_view text) {
    uint64_t h = 14695981039346656037u;  // FNV-1a: short, and plenty to tell names apart
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<size_t>(i)] = hex[h & 15];
    return out;
}

}  // namespace

std::string tempStem(const std::string& base) {
    const std::string plain = "." + base + ".tmp-";
    if (plain.size() + temporaryTail <= longestName) return plain;
    // Cut at the start of a UTF-8 character, so the name stays valid text for Windows.
    size_t keep = longestName - temporaryTail - std::string_view(".~.tmp-").size() - 16;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xc0) == 0x80) --keep;
    // Appended piece by piece: GCC 12 sees a false overlap in a chain of operator+ here.
    std::string stem = ".";
    stem.append(base, 0, keep);
    stem += '~';
    stem += hashText(base);
    stem += ".tmp-";
    return stem;
}

std::optional<int64_t> temporaryOwner(std::string_view entry, std::string_view stem) {
    if (!entry.starts_with(stem)) return std::nullopt;
    const std::string_view rest = entry.substr(stem.size());  // PID-XXXXXX
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || rest.size() - dash - 1 != tempRandomChars) return std::nullopt;
    return parseInteger(rest.substr(0, dash), 1, INT_MAX);
}

}  // namespace output_parts

std::string sizeLimitText(size_t limit) {
    if (limit >= (size_t{1} << 20) && limit % (size_t{1} << 20) == 0) return "larger than " + std::to_string(limit >> 20) + " MiB";
    if (limit >= 1024 && limit % 1024 == 0) return "larger than " + std::to_string(limit >> 10) + " KiB";
    return "larger than " + std::to_string(limit) + " bytes";
}

bool InputLines::next(std::string_view& line) {
    for (;;) {
        const size_t end = buffer_.find('\n', start_);
        if (end != std::string::npos) {
            line = std::string_view(buffer_).substr(start_, end - start_);
            start_ = end + 1;
            return true;
        }
        if (ended_ || !error_.empty()) {
            if (!error_.empty() || start_ == buffer_.size()) return false;
            // The last line, with no "\n" after it.
            line = std::string_view(buffer_).substr(start_);
            start_ = buffer_.size();
            return true;
        }
        // Only the part not yet handed out stays.
        buffer_.erase(0, start_);
        start_ = 0;
        constexpr size_t piece = 65536;
        const size_t had = buffer_.size();
        buffer_.resize(had + piece);
        const long long got = readSome(buffer_.data() + had, piece);
        buffer_.resize(had + static_cast<size_t>(got > 0 ? got : 0));
        if (got < 0) return false;
        if (got == 0) ended_ = true;
        total_ += static_cast<size_t>(got > 0 ? got : 0);
        if (total_ > limit_) {
            error_ = sizeLimitText(limit_);
            return false;
        }
    }
}
