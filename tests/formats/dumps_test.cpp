// The state dump's numbers as a frontend gets them by name: the same names, order and
// values as --dump-state writes, read back by a JSON reader of the tests' own.
#include "formats/dumps.h"

#include <gtest/gtest.h>

#include "../support/json_reader.h"
#include "../support/play_helpers.h"
#include "game/controls.h"

namespace {

TEST(StateDump, ItsNumbersByNameAreTheDumpsOwn) {
    TestHost h;
    h.seed = 7;
    ASSERT_TRUE(startGame(h));
    mouseX = 40;  // something turning, so the numbers are not all start-up's
    for (int i = 0; i < 20; ++i) ASSERT_FALSE(playFrame());
    const testjson::Value dump = testjson::Reader(stateJson(ExitKind::frames)).document();
    std::vector<std::string> dumpNumbers;
    for (size_t i = 0; i < dump.size(); ++i)
        if (dump[i].type == testjson::Value::Type::number) dumpNumbers.push_back(dump.names[i]);

    const auto numbers = stateNumbers();
    std::vector<std::string> names;
    for (const auto& [name, value] : numbers) {
        names.emplace_back(name);
        EXPECT_EQ(value, dump[name].number) << name;
    }
    EXPECT_EQ(names, dumpNumbers);
    EXPECT_EQ(names.front(), "posX");
    EXPECT_EQ(names.back(), "renders");
    EXPECT_NE(dump["heading"].number, 0.0) << "the run turned";
    setHost(nullptr);
}

}  // namespace
