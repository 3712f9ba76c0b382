// A strict little JSON reader for the tests, written apart from the writer it checks so
// that a mistake in one is not mirrored in the other.
#pragma once
#include <charconv>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testjson {

// Parses one complete JSON text into a tree of Values and throws std::runtime_error with the byte
// offset at the first thing it rejects. parse() puts a Reader over the text, and document() calls
// value(), which calls itself for array elements and member values and leaves strings and numbers
// to methods of their own. They all share one cursor, i_, which only moves forward. A test then
// walks the finished tree by name or index.
struct Value {
    enum class Type { null, boolean, number, string, array, object };
    Type type = Type::null;
    bool flag = false;
    double number = 0.0;
    std::string text;
    std::vector<Value> items;        // array elements, or object member values
    std::vector<std::string> names;  // object member names, beside `items`

    bool has(std::string_view name) const {
        for (const auto& n : names)
            if (n == name) return true;
        return false;
    }
    // The first match wins, so the later value of a repeated name can be reached only by index.
    // The reference points into this Value, which must outlive it.
    const Value& operator[](std::string_view name) const {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return items[i];
        throw std::runtime_error("no member " + std::string(name));
    }
    // Works on an object too, giving the member value at that position; at() throws
    // std::out_of_range past the end.
    const Value& operator[](size_t i) const { return items.at(i); }
    size_t size() const { return items.size(); }
};

class Reader {
public:
    // Keeps a view, not a copy, so the text must stay alive until document() returns.
    explicit Reader(std::string_view text) : s_(text) {}

    Value document() {
        Value v = value();
        blanks();
        if (i_ != s_.size()) fail("text after the document");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& what) {
        throw std::runtime_error("JSON offset " + std::to_string(i_) + ": " + what);
    }
    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    // Skips blanks even when it then returns false, so it is for use between tokens only.
    bool take(char c) {
        blanks();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected ") + c);
    }
    // Moves the cursor only on a full match, so value() can try one word after another from the
    // same place.
    bool word(std::string_view w) {
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }

    Value value() {
        blanks();
        if (i_ >= s_.size()) fail("unexpected end");
        Value v;
        const char c = s_[i_];
        if (c == '{') {
            ++i_;
            v.type = Value::Type::object;
            // The empty object is settled here because the loop demands a member. For the same
            // reason {"a":1,} fails: after the comma, string() finds a brace.
            if (take('}')) return v;
            do {
                // string() wants its quote right at the cursor, so blanks must go first.
                blanks();
                v.names.push_back(string());
                expect(':');
                v.items.push_back(value());
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++i_;
            v.type = Value::Type::array;
            if (take(']')) return v;
            do v.items.push_back(value());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.type = Value::Type::string;
            v.text = string();
        } else if (word("null")) {
        } else if (word("true")) {
            v.type = Value::Type::boolean;
            v.flag = true;
        } else if (word("false")) {
            v.type = Value::Type::boolean;
        } else {
            // Whatever is left must be a number; a stray x fails in number() with "expected
            // digits".
            v.type = Value::Type::number;
            v.number = number();
        }
        return v;
    }

    // Walks the grammar by hand before converting, since from_chars alone would also take forms
    // JSON forbids, such as "1." or "inf". The caller must leave at least one character at the
    // cursor.
    double number() {
        const size_t start = i_;
        auto digits = [&] {
            const size_t from = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            if (i_ == from) fail("expected digits");
        };
        if (s_[i_] == '-') ++i_;
        // A leading 0 stands alone: in 012 the number ends after the 0, and the next check in the
        // caller rejects the 12.
        if (i_ < s_.size() && s_[i_] == '0') ++i_;
        else digits();
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            digits();
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            digits();
        }
        double d = 0;
        const auto r = std::from_chars(s_.data() + start, s_.data() + i_, d);
        // Well-formed text can still fail here: 1e999 is out of range for a double.
        if (r.ec != std::errc() || r.ptr != s_.data() + i_) fail("bad number");
        return d;
    }

    std::string string() {
        if (i_ >= s_.size() || s_[i_] != '"') fail("expected a string");
        ++i_;
        std::string out;
        for (;;) {
            if (i_ >= s_.size()) fail("unterminated string");
            // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control
            // characters below.
            const auto c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return out;
            if (c < 0x20) fail("raw control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (i_ >= s_.size()) fail("unterminated escape");
            const char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (i_ + 4 > s_.size()) fail("short \\u escape");
                unsigned code = 0;
                const auto r = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, code, 16);
                // from_chars stops at the first character that is not a hex digit, so for 00g1 the
                // pointer falls short of four. A good 00e9 gives 233, stored as one byte.
                if (r.ptr != s_.data() + i_ + 4) fail("bad \\u escape");
                i_ += 4;
                // The game's strings are bytes; code points up to 255 stand for them.
                if (code > 255) fail("code point above 255");
                out += static_cast<char>(code);
                break;
            }
            default: fail("unknown escape");
            }
        }
    }

    std::string_view s_;
    size_t i_ = 0;
};

inline Value parse(std::string_view text) { return Reader(text).document(); }

}  // namespace testjson
