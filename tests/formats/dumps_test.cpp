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

    std::vector<double> values(stateNumberValues());
    readStateNumbers(values.data());
    std::vector<std::string> names;
    size_t at = 0;
    for (const StateNumber& n : stateNumberNames()) {
        const size_t dot = n.name.find('.');
        if (dot == std::string::npos) {
            names.push_back(n.name);
            EXPECT_EQ(values[at], dump[n.name].number) << n.name;
        } else {
            // A part of a point or record, or of each of the targets' records.
            const testjson::Value& whole = dump[n.name.substr(0, dot)];
            const std::string part = n.name.substr(dot + 1);
            if (n.count == 1) {
                EXPECT_EQ(values[at], whole[part].number) << n.name;
            } else {
                ASSERT_EQ(whole.size(), static_cast<size_t>(n.count)) << n.name;
                for (int i = 0; i < n.count; ++i) EXPECT_EQ(values[at + i], whole[i][part].number) << n.name << i;
            }
        }
        at += static_cast<size_t>(n.count);
    }
    EXPECT_EQ(at, values.size());
    EXPECT_EQ(names, dumpNumbers);
    EXPECT_EQ(names.front(), "posX");
    EXPECT_EQ(names.back(), "renders");
    EXPECT_NE(dump["heading"].number, 0.0) << "the run turned";
    setHost(nullptr);
}

}  // namespace
