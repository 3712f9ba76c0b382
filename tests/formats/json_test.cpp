/*
 * Checks the JSON writer from two sides: its text is compared with literal strings, and most of it
 * is also read back by testjson, the tests' own reader. The literals pin the escapes and the
 * layout, while reading back shows that no byte or digit of a value is lost on the way.
 */
#include "formats/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../support/json_reader.h"

namespace {

TEST(Json, StringEscaping) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"", R"("")"},
        {"Target terminated", R"("Target terminated")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"\x1b", R"("\u001b")"},
        {std::string("\0H", 2), R"("\u0000H")"},
        {"a\nb\tc\r", R"("a\u000ab\u0009c\u000d")"},
        {"\x1f\x7f", R"("\u001f\u007f")"},
        {"\x85\xff", R"("\u0085\u00ff")"},
        {"/ ~ {}", R"("/ ~ {}")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonString(c.in), c.out);
        // And a strict reader gets the same bytes back.
        EXPECT_EQ(testjson::parse(jsonString(c.in)).text, c.in);
    }
}

TEST(Json, EveryByteReadsBack) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(testjson::parse(jsonString(all)).text, all);
}

TEST(Json, NumbersReadBackExactly) {
    // The values need very different numbers of digits: 0.15f widened to double is not 0.15, and
    // 9007199254740993 is 2^53 + 1, which a double can only hold as its even neighbour.
    const double cases[] = {0.0,
                            1.0,
                            -7.0,
                            0.1,
                            1.0 / 3.0,
                            static_cast<double>(0.15f),
                            102.0 / 3.3333332538604736,
                            1e300,
                            -2.5e-300,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::max(),
                            9007199254740993.0};
    for (const double d : cases) {
        const std::string text = jsonNumber(d);
        EXPECT_EQ(testjson::parse(text).number, d) << text;
    }
    // A whole number is written without a point or an exponent.
    EXPECT_EQ(jsonNumber(327000.0), "327000");
}

TEST(Json, NonFiniteNumbersAreNull) {
    // JSON has no spelling for NaN or the infinities.
    for (const double d : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(jsonNumber(d), "null");
    }
}

TEST(Json, WriterNestsAndSeparates) {
    JsonWriter w;
    w.beginObject();
    w.key("n");
    w.value(-5);
    w.key("big");
    w.value(int64_t{-2147483648LL});
    w.key("d");
    w.value(0.5);
    w.key("s");
    w.value(std::string_view("x\"y"));
    w.key("empty");
    w.beginArray();
    w.endArray();
    const int16_t row[3] = {1, -2, 3};
    w.key("rows");
    w.beginArray();
    // Each call writes a complete inner array, brackets and commas included.
    w.array(row, 3);
    w.array(row, 3);
    w.endArray();
    w.key("o");
    w.beginObject();
    w.key("x");
    w.value(1);
    w.key("y");
    w.value(2);
    w.endObject();
    w.endObject();
    const std::string text = w.finish();
    // Members of the outermost object get a line each; whatever is nested in them stays on one
    // line without blanks.
    EXPECT_EQ(text,
              "{\n"
              "  \"n\": -5,\n"
              "  \"big\": -2147483648,\n"
              "  \"d\": 0.5,\n"
              "  \"s\": \"x\\\"y\",\n"
              "  \"empty\": [],\n"
              "  \"rows\": [[1,-2,3],[1,-2,3]],\n"
              "  \"o\": {\"x\":1,\"y\":2}\n"
              "}\n");
    const testjson::Value v = testjson::parse(text);
    EXPECT_EQ(v["rows"][1][1].number, -2);
    EXPECT_EQ(v["o"]["y"].number, 2);
}

}  // namespace
