/*
 * Feeds script text to the parser and checks the seed, the events with their frame and line
 * numbers, or the error message. Most tests give parseScript a whole text plus a file name, which
 * serves as the prefix of messages; the last one drives ScriptParser a line at a time, where state
 * carries over from call to call. An error leaves the script without events, so the tests of good
 * scripts check the error first and only then index the events.
 */
#include "formats/script.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace {

using Kind = ScriptEvent::Kind;

TEST(Script, ReadsEveryEventKind) {
    // The text mixes CR LF with bare LF, and its last line has no line end at all; both must read
    // the same.
    const ParsedScript p = parseScript(
        "seed -2.5e3\r\n"
        "\n"
        "  # a comment, then events with tabs and repeated blanks\n"
        "at 0 mouse 100 -20\n"
        "at\t0\tbuttons  both\n"
        "at 3 key L\n"
        "at 3 key #\n"
        "at 7 line  a b#c  \n"
        "at 7 buttons none",
        "s.txt");
    ASSERT_EQ(p.error, "");
    ASSERT_TRUE(p.script.seed.has_value());
    EXPECT_EQ(*p.script.seed, -2500.0);
    const auto& e = p.script.events;
    ASSERT_EQ(e.size(), 6u);

    EXPECT_EQ(e[0].kind, Kind::mouse);
    EXPECT_EQ(e[0].frame, 0);
    EXPECT_EQ(e[0].x, 100);
    EXPECT_EQ(e[0].y, -20);
    // Blank and comment lines count: the seed, an empty line and a comment come before this one.
    EXPECT_EQ(e[0].line, 4);

    EXPECT_EQ(e[1].kind, Kind::buttons);
    // The buttons are bits, left 1 and right 2, so both is 3.
    EXPECT_EQ(e[1].buttons, 3);

    EXPECT_EQ(e[2].kind, Kind::keys);
    EXPECT_EQ(e[2].frame, 3);
    // An event holds a list of keys, one string per key; `key` gives a list of one, `line` one
    // entry per character.
    EXPECT_EQ(e[2].keys, std::vector<std::string>{"L"});
    // Only whole lines are comments: after `key` a # is the key.
    EXPECT_EQ(e[3].keys, std::vector<std::string>{"#"});

    // Inner blanks kept, outer ones dropped, Enter last.
    EXPECT_EQ(e[4].keys, (std::vector<std::string>{"a", " ", "b", "#", "c", "\r"}));
    EXPECT_EQ(e[5].kind, Kind::buttons);
    EXPECT_EQ(e[5].buttons, 0);
    EXPECT_EQ(e[5].line, 9);
}

TEST(Script, ANoteAfterAnEventRunsToTheEndOfTheLine) {
    // The README's own example, notes and all.
    const ParsedScript p = parseScript("seed 42   # the run\n"
                                       "at 0 mouse 320 60        # fly forward\n"
                                       "at 30 buttons left       # descend while held\n"
                                       "at 40 buttons none\t#\n"
                                       "at 45 key space #space\n"
                                       "at 46 key #   # the key is '#', then a note\n"
                                       "at 47 key # #\n"
                                       "at 50 line go # on\n",
                                       "n.txt");
    ASSERT_EQ(p.error, "");
    ASSERT_EQ(p.script.seed, 42.0);
    const auto& e = p.script.events;
    // Seven events from eight lines, as the seed line makes none.
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[0].x, 320);
    EXPECT_EQ(e[0].y, 60);
    EXPECT_EQ(e[1].buttons, 1);
    EXPECT_EQ(e[2].buttons, 0);
    EXPECT_EQ(e[3].keys, std::vector<std::string>{" "});
    // The first word after `key` is the key even when it is #; only a later # starts a note. The
    // space key is typed by name, since blanks merely separate words.
    EXPECT_EQ(e[4].keys, std::vector<std::string>{"#"});
    EXPECT_EQ(e[5].keys, std::vector<std::string>{"#"});
    // A line's text is typed whole: '#' is a character the game may be asked for.
    EXPECT_EQ(e[6].keys, (std::vector<std::string>{"g", "o", " ", "#", " ", "o", "n", "\r"}));

    // A word that is no note is still refused.
    for (const char* bad : {"at 0 mouse 1 2 3\n", "at 0 buttons left x#\n", "seed 1 2\n"})
        EXPECT_NE(parseScript(bad, "n.txt").error.find("unexpected"), std::string::npos) << bad;
}

// Three events on frame 0 are accepted: frame numbers may repeat, they just must not decrease.
TEST(Script, ButtonNamesGiveDriverBits) {
    const ParsedScript p = parseScript("at 0 buttons left\nat 0 buttons right\nat 0 buttons none\n", "b");
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.script.events[0].buttons, 1);
    EXPECT_EQ(p.script.events[1].buttons, 2);
    EXPECT_EQ(p.script.events[2].buttons, 0);
}

TEST(Script, KeyNames) {
    // A single character stands for itself with its case kept, so l and L are different keys.
    // Longer names give a control character or a scan code key. The codes of f11 and f12, 133 and
    // 134, do not follow on from f10's 68, so they cannot be reckoned from f1.
    const struct {
        const char* name;
        std::string key;
    } cases[] = {
        {"l", "l"},
        {"L", "L"},
        {"+", "+"},
        {"~", "~"},
        {"space", " "},
        {"esc", "\x1b"},
        {"enter", "\r"},
        {"backspace", "\b"},
        {"tab", "\t"},
        {"up", scanCodeKey(72)},
        {"down", scanCodeKey(80)},
        {"left", scanCodeKey(75)},
        {"right", scanCodeKey(77)},
        {"home", scanCodeKey(71)},
        {"end", scanCodeKey(79)},
        {"pgup", scanCodeKey(73)},
        {"pgdn", scanCodeKey(81)},
        {"ins", scanCodeKey(82)},
        {"del", scanCodeKey(83)},
        {"f1", scanCodeKey(59)},
        {"f10", scanCodeKey(68)},
        {"f11", scanCodeKey(133)},
        {"f12", scanCodeKey(134)},
    };
    for (const auto& c : cases) {
        const auto key = keyForName(c.name);
        // Guards the dereference below: an unknown name gives an empty optional, not an empty key.
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ(*key, c.key) << c.name;
    }
    // A key without a character is two bytes, NUL and then the scan code. The length has to travel
    // with the string, as C string functions would see it as empty.
    EXPECT_EQ(scanCodeKey(72).size(), 2u);
    EXPECT_EQ(scanCodeKey(72)[0], '\0');
}

TEST(Script, FrameAndCoordinateLimitsAreInclusive) {
    // The largest 32-bit frame number and both ends of the 16-bit coordinates. Their neighbours
    // just outside, such as 2147483648 and 32768, are refused in BadLinesNameTheFileAndLine.
    const ParsedScript p = parseScript("at 2147483647 mouse -32768 32767\n", "s");
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.script.events[0].frame, 2147483647);
    EXPECT_EQ(p.script.events[0].x, -32768);
    EXPECT_EQ(p.script.events[0].y, 32767);
}

TEST(Script, EmptyTextIsAnEmptyScript) {
    const ParsedScript p = parseScript("", "s");
    EXPECT_EQ(p.error, "");
    EXPECT_TRUE(p.script.events.empty());
    // A missing seed stays distinguishable from a seed of 0.
    EXPECT_FALSE(p.script.seed.has_value());
}

TEST(Script, BadLinesNameTheFileAndLine) {
    // The line is where reading stopped: in the two-line case with frames 5 and 4 the second line
    // is at fault, and in the case ending in "wait 5" the comment and the blank line are counted,
    // giving 4. Only a piece of each message is compared, so the rest of the wording may change.
    const struct {
        const char* text;
        int line;
        const char* says;  // a piece of the message
    } cases[] = {
        {"at -1 key a", 1, "frame number"},
        {"at 2147483648 key a", 1, "frame number"},
        {"at 99999999999999999999 key a", 1, "frame number"},
        {"at 1.5 key a", 1, "frame number"},
        {"at x key a", 1, "frame number"},
        {"at", 1, "frame number"},
        {"at 3", 1, "expected an event"},
        {"at 5 key a\nat 4 key b", 2, "must not decrease"},
        {"at 0 mouse 32768 0", 1, "mouse X"},
        {"at 0 mouse 0 -32769", 1, "mouse Y"},
        {"at 0 mouse 10", 1, "mouse X Y"},
        {"at 0 mouse 1 2 3", 1, "unexpected '3'"},
        {"at 0 mouse 1e2 5", 1, "mouse X"},
        {"at 0 buttons middle", 1, "buttons"},
        {"at 0 buttons", 1, "buttons"},
        {"at 0 key", 1, "key NAME"},
        {"at 0 key ab", 1, "unknown key name 'ab'"},
        {"at 0 key Esc", 1, "unknown key name"},
        {"at 0 key f13", 1, "unknown key name"},
        {"at 0 key \x7f", 1, "unknown key name"},
        {"at 0 key a b", 1, "unexpected 'b'"},
        {"at 0 line", 1, "text after 'line'"},
        {"at 0 line    ", 1, "text after 'line'"},
        {"at 0 line a\tb", 1, "printable"},
        {"at 0 jump", 1, "unknown event 'jump'"},
        {"# fine\n\nat 0 key a\nwait 5", 4, "expected 'at N EVENT'"},
        {"at 0 key a\nseed 4", 2, "first line"},
        {"seed", 1, "seed S"},
        {"seed 1 2", 1, "unexpected '2'"},
        {"seed nan", 1, "finite"},
        {"seed inf", 1, "finite"},
        {"seed 1e999", 1, "finite"},
        {"seed 1\nseed 2", 2, "first line"},
    };
    for (const auto& c : cases) {
        const ParsedScript p = parseScript(c.text, "dir/run.txt");
        const std::string prefix = "dir/run.txt:" + std::to_string(c.line) + ": ";
        // With position 0, rfind tries the start of the message alone, so 0 means that the message
        // begins with the prefix.
        EXPECT_EQ(p.error.rfind(prefix, 0), 0u) << c.text << " -> " << p.error;
        EXPECT_NE(p.error.find(c.says), std::string::npos) << c.text << " -> " << p.error;
        // Good events read before the bad line are dropped as well: "at 5 key a" does not survive
        // the error on the line after it.
        EXPECT_TRUE(p.script.events.empty()) << c.text;
    }
}

TEST(Script, AUtf8MarkIsSkippedAndUtf16IsRefusedByName) {
    // Notepad's and PowerShell 7's UTF-8 starts with the mark; the first line is still a seed.
    const ParsedScript marked = parseScript("\xEF\xBB\xBFseed 5\r\nat 0 key a\r\n", "s.txt");
    ASSERT_EQ(marked.error, "");
    EXPECT_EQ(marked.script.seed, 5.0);
    ASSERT_EQ(marked.script.events.size(), 1u);
    EXPECT_EQ(marked.script.events[0].keys, std::vector<std::string>{"a"});
    // Only before the first line: elsewhere it is a stray word as before.
    EXPECT_NE(parseScript("at 0 key a\n\xEF\xBB\xBF" "at 1 key b\n", "s.txt").error.find("s.txt:2: expected 'at"),
              std::string::npos);

    // Windows PowerShell's `>` writes UTF-16 little-endian with its mark; others without one.
    const std::string seedLine = "seed 5\r\n";
    // Turns the ASCII line into UTF-16 by pairing each byte with a zero, after it for
    // little-endian and before it for big-endian. The braces matter: they list two characters,
    // whereas parentheses would mean a repeat count and a character.
    auto utf16 = [&](bool little, bool mark) {
        std::string out = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
        for (const char c : seedLine) out += little ? std::string{c, '\0'} : std::string{'\0', c};
        return out;
    };
    for (const bool little : {true, false})
        for (const bool mark : {true, false}) {
            const ParsedScript p = parseScript(utf16(little, mark), "s.txt");
            EXPECT_EQ(p.error.rfind("s.txt:1: ", 0), 0u) << p.error;
            EXPECT_NE(p.error.find("UTF-16"), std::string::npos) << p.error;
            EXPECT_NE(p.error.find("save it as UTF-8"), std::string::npos) << p.error;
        }
}

TEST(Script, ALineAtATimeGivesWhatTheWholeTextGives) {
    // The streamed reader feeds lines with their "\r" still on; an error sticks.
    ScriptParser parser("s.txt");
    // Set by feed when the line holds an event and emptied when it does not, so a caller must look
    // at it after each call.
    std::optional<ScriptEvent> event;
    EXPECT_EQ(parser.feed("\xEF\xBB\xBFseed 3\r", event), "");
    EXPECT_FALSE(event.has_value());
    EXPECT_EQ(parser.feed("at 4 mouse 1 2\r", event), "");
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->frame, 4);
    // The parser counts the lines itself, the seed line being 1.
    EXPECT_EQ(event->line, 2);
    EXPECT_EQ(parser.feed("at 2 key a", event), "s.txt:3: frame 2 comes after frame 4; frame numbers must not decrease");
    EXPECT_EQ(parser.feed("at 9 key a", event), "s.txt:3: frame 2 comes after frame 4; frame numbers must not decrease");
    EXPECT_FALSE(event.has_value());
    // The seed outlives the error.
    EXPECT_EQ(parser.seed(), 3.0);
}

}  // namespace
