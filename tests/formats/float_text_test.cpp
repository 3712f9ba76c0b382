#include "formats/float_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/random.h"

namespace {

// The browser build writes every number of a state dump through the portable path: it
// must give the standard's characters for every double, or a page's dump would differ
// from the native one.
void expectSameText(double value) {
    ASSERT_EQ(floatTextPortable(value), floatText(value)) << "bits of " << floatText(value);
}

TEST(FloatText, PortableMatchesTheStandardOnChosenValues) {
    const double values[] = {
        0.0, -0.0, 1.0, -1.0, 0.1, 0.3, 1.0 / 3, 2.0 / 3, 100000.0, 100001.0, 1e15, 1e16, 1e21, 1e22,
        123456789012345680.0, 1234567.0, 0.0001, 0.00001, 1e-7, 123.456, 327000.0, 137000.0, 850.0,
        102.0 / 3.4, 86399.96666666666, 9007199254740993.0, DBL_MAX, -DBL_MAX, DBL_MIN, 5e-324, 2.5e-320,
        static_cast<double>(1.1f), static_cast<double>(0.1f)};
    for (const double v : values) expectSameText(v);
}

TEST(FloatText, PortableMatchesTheStandardOnEveryPowerOfTwo) {
    // At a power of two the gap below is half the gap above: where shortest-digit
    // searches most easily go wrong.
    for (int e = -1074; e <= 1023; ++e) {
        expectSameText(std::ldexp(1.0, e));
        expectSameText(std::nextafter(std::ldexp(1.0, e), 0.0));
    }
}

TEST(FloatText, PortableMatchesTheStandardOnRandomValues) {
    RandomStream stream;
    randomStreamSeed(stream, 2024.0);
    for (int i = 0; i < 30000; ++i) {
        const uint64_t bits = randomStreamNext(stream);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) expectSameText(v);
        // Clock readings and frame rates, the doubles a dump mostly holds.
        expectSameText(static_cast<double>(static_cast<float>((bits % 2592000) / 30.0)));
        expectSameText(static_cast<double>(bits % 100000000) / 1000.0);
    }
}

TEST(FloatText, ReadingAgreesWithTheStandard) {
    const char* const texts[] = {
        "0", "-0", "1", "-12.75", ".5", "5.", "1e5", "1E5", "1e+5", "1e-5", "0.1", "123456789012345678901234567890",
        "1.7976931348623157e308", "1.7976931348623159e308", "1e400", "-1e400", "1e-400", "-1e-400", "4.9e-324",
        "2.5e-320", "2.2250738585072011e-308", "3e-324", "2e-324", "0e999", "0.000e-999", "0.0001e-330", "", "-", ".",
        "e5", "1e", "1e+", " 1", "1 ", "+1", "--1", "0x10", "1p3", "inf", "-inf", "nan", "infinity", "1,5", "1..5",
        "12x", "1e-400x"};
    for (const char* text : texts) {
        double standard = -7.0, portable = -7.0;
        const std::errc s = readFloat(text, standard), p = readFloatPortable(text, portable);
        EXPECT_EQ(static_cast<int>(p), static_cast<int>(s)) << '"' << text << '"';
        if (std::isnan(standard)) EXPECT_TRUE(std::isnan(portable)) << '"' << text << '"';
        else EXPECT_EQ(std::memcmp(&portable, &standard, sizeof(double)), 0) << '"' << text << '"';
    }
}

TEST(FloatText, TextReadsBackToTheSameValue) {
    RandomStream stream;
    randomStreamSeed(stream, 7.0);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = randomStreamNext(stream);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        double back = 0.0;
        ASSERT_EQ(readFloatPortable(floatTextPortable(v), back), std::errc()) << floatTextPortable(v);
        ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << floatTextPortable(v);
    }
}

}  // namespace
