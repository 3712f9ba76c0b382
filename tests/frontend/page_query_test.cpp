/*
 * Checks how the query part of a page address becomes the argument list that parseOptions reads.
 * Each query goes through parsePageQuery, which gives back arguments, a script name and an error
 * text, where an empty error means the query was accepted. Unknown keys, broken escapes and
 * unsuitable script names are refused at this step, while a bad number passes through as text. The
 * last test hands the arguments on to parseOptions to show that such a number is refused there.
 */
#include "frontend/web/page_query.h"

#include <gtest/gtest.h>

#include "run/options.h"

namespace {

// One accepted query with the exact arguments it must give, in the query's order. The script name
// is empty where the query names none.
struct Good {
    const char* query;
    std::vector<std::string> arguments;
    const char* script;
};

TEST(PageQuery, GoodQueriesBecomeTheCommandLine) {
    // A switch has no value on the command line, so no-mouse=1 becomes the bare --no-mouse and
    // no-mouse=0 becomes no argument at all. The empty piece between two & signs is skipped.
    const Good cases[] = {
        {"", {}, ""},
        {"?", {}, ""},
        {"?seed=7", {"--seed=7"}, ""},
        {"seed=7&frames=300", {"--seed=7", "--frames=300"}, ""},
        {"?seed=-1.5e3&fps=0&mouse-sensitivity=0.5", {"--seed=-1.5e3", "--fps=0", "--mouse-sensitivity=0.5"}, ""},
        {"?script=flight.txt&frames=10", {"--script=flight.txt", "--frames=10"}, "flight.txt"},
        {"?seed=%2B7", {"--seed=+7"}, ""},               // %2B is a plus
        {"?seed=1+2", {"--seed=1 2"}, ""},               // '+' is a space, so parseOptions refuses it
        {"?no-mouse", {"--no-mouse"}, ""},
        {"?no-mouse=1&&seed=2", {"--no-mouse", "--seed=2"}, ""},
        {"?no-mouse=0", {}, ""},
        {"?view-scale=2&stick-marker=off&gamepad=on&gamepad-dead-zone=0.2",
         {"--view-scale=2", "--stick-marker=off", "--gamepad=on", "--gamepad-dead-zone=0.2"}, ""},
    };
    for (const Good& c : cases) {
        const PageQuery q = parsePageQuery(c.query);
        EXPECT_EQ(q.error, "") << c.query;
        EXPECT_EQ(q.arguments, c.arguments) << c.query;
        EXPECT_EQ(q.scriptName, c.script) << c.query;
    }
}

TEST(PageQuery, BadQueriesAreRefusedWithAReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"?speed=3", "unknown page option 'speed'"},
        {"?seed", "?seed needs a value (?seed=...)"},
        {"?seed=%4", "the page address has a broken %-escape"},
        {"?seed=%zz", "the page address has a broken %-escape"},
        {"?no-mouse=yes", "?no-mouse: expected 1 or 0, got 'yes'"},
        // What the address says comes back on one line, escaped and cut.
        {"?no-mouse=1%0Acaveflyer:%20forged", "?no-mouse: expected 1 or 0, got '1\\x0acaveflyer: forged'"},
        {"?a%0Db=1", "unknown page option 'a\\x0db'"},
        {"?dump-state=s.json", "?dump-state is for the command line; a page cannot take it"},
        {"?record=r.txt", "?record is for the command line; a page cannot take it"},
        {"?headless", "?headless is for the command line; a page cannot take it"},
        {"?view-screenshot=v.png", "?view-screenshot is for the command line; a page cannot take it"},
    };
    for (const auto& [query, error] : cases) EXPECT_EQ(parsePageQuery(query).error, error) << query;
    // A key of 5000 bytes must not come back whole: the message stays under 200 characters and
    // gives the full length instead.
    const std::string longKey = "?" + std::string(5000, 'k') + "=1";
    const std::string cut = parsePageQuery(longKey).error;
    EXPECT_LT(cut.size(), 200u) << cut;
    EXPECT_NE(cut.find("(5000 bytes)"), std::string::npos) << cut;
}

TEST(PageQuery, AScriptIsAPlainFileNameBesideThePage) {
    // Whether a slash is plain or written as %2F makes no difference, as the name is judged after
    // decoding. Only the presence of an error is checked here, not its wording.
    for (const char* query : {"?script=", "?script", "?script=../secret.txt", "?script=%2Fetc%2Fpasswd",
                              "?script=a/b.txt", "?script=.hidden", "?script=http:x", "?script=a%00b"})
        EXPECT_NE(parsePageQuery(query).error, "") << query;
    EXPECT_EQ(parsePageQuery("?script=my_run-2.txt").scriptName, "my_run-2.txt");
}

// The page takes its values through the command line's own checks and messages.
TEST(PageQuery, ValuesAreCheckedAsOnTheCommandLine) {
    // The views point into q's strings, so q has to stay alive until parseOptions returns.
    auto parsed = [](const char* query) {
        const PageQuery q = parsePageQuery(query);
        std::vector<std::string_view> args(q.arguments.begin(), q.arguments.end());
        return parseOptions(args);
    };
    EXPECT_EQ(parsed("?seed=abc").error, "--seed: expected a finite number, got 'abc'");
    EXPECT_NE(parsed("?fps=-1").error, "");
    // A count of frames takes no exponent form, even where the value would be whole.
    EXPECT_NE(parsed("?frames=1e3").error, "");
    EXPECT_NE(parsed("?seed=1&seed=2").error, "");
    const ParsedOptions good = parsed("?seed=5&frames=20&fps=60&script=a.txt");
    ASSERT_EQ(good.error, "");
    EXPECT_EQ(good.options.seed, 5.0);
    EXPECT_EQ(good.options.frames, 20);
    EXPECT_EQ(good.options.fps, 60);
    EXPECT_EQ(good.options.scriptPath, "a.txt");
    EXPECT_FALSE(good.options.headless);
}

}  // namespace
