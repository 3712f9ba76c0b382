/*
 * Builds JSON text by appending to one string, with a stack of flags, one per open container,
 * deciding where commas go. Values, keys and opening brackets first pass through beforeValue,
 * which reads and updates that stack. Callers must nest and close containers correctly, as nothing
 * here checks it.
 */
#include "formats/json_writer.h"

#include <cmath>

#include "formats/float_text.h"

std::string jsonString(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 32 && c <= 126) {
            out += ch;
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out += '"';
    return out;
}

std::string jsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    return floatText(value);
}

// A key takes the comma for its whole pair, so the value after it only clears afterKey_.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

void JsonWriter::beginObject() {
    beforeValue();
    out_ += '{';
    // Pushed after beforeValue, so the comma is decided by the parent's flag, not this one's.
    first_.push_back(true);
}

void JsonWriter::endObject() {
    // The top-level members stand one per line, so a dump can be read and diffed.
    if (first_.size() == 1) out_ += '\n';
    first_.pop_back();
    out_ += '}';
}

void JsonWriter::beginArray() {
    beforeValue();
    out_ += '[';
    first_.push_back(true);
}

void JsonWriter::endArray() {
    first_.pop_back();
    out_ += ']';
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    const bool topLevel = first_.size() == 1;
    if (topLevel) out_ += "\n  ";
    out_ += jsonString(name);
    out_ += topLevel ? ": " : ":";
    afterKey_ = true;
}

void JsonWriter::value(int64_t n) {
    beforeValue();
    out_ += std::to_string(n);
}

void JsonWriter::value(double d) {
    beforeValue();
    out_ += jsonNumber(d);
}

void JsonWriter::value(std::string_view text) {
    beforeValue();
    out_ += jsonString(text);
}

// Moves the text out, so call it once, last.
std::string JsonWriter::finish() {
    out_ += '\n';
    return std::move(out_);
}
