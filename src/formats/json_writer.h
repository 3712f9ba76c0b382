// A small JSON writer: enough for the state and world dumps, with exact numbers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// `text` as a JSON string, quotes included. Game strings are bytes: every byte outside
// 32..126 is written as \u00XX (so a key string holding character 0, or a byte above
// 127, stays valid JSON and reads back as the same code points).
std::string jsonString(std::string_view text);
// Shortest text that reads back as exactly `value`; non-finite values as null.
std::string jsonNumber(double value);

class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void value(int64_t n);
    void value(int n) { value(static_cast<int64_t>(n)); }
    void value(double d);
    void value(std::string_view text);
    template <typename T>
    void array(const T* values, size_t count) {
        beginArray();
        for (size_t i = 0; i < count; ++i) value(static_cast<int64_t>(values[i]));
        endArray();
    }
    // Finished text, with a final line break.
    std::string finish();

private:
    void beforeValue();
    std::string out_;
    std::vector<bool> first_;  // per open container: nothing written in it yet
    bool afterKey_ = false;
};
