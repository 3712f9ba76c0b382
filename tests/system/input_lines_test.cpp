// A file read a line at a time: every line as written, however the pieces fall, the last
// one with or without its line break, and the size limit kept without reading it all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/program_run.h"
#include "system/output_file.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> linesOf(const fs::path& file, std::string& error, size_t limit = maxInputBytes) {
    InputLines lines;
    std::vector<std::string> got;
    error = lines.open(file.string(), limit);
    if (!error.empty()) return got;
    std::string_view line;
    while (lines.next(line)) got.emplace_back(line);
    error = lines.error();
    EXPECT_TRUE(lines.ordinary());
    return got;
}

class InputLinesOnDisk : public testrun::ProgramTest {
protected:
    InputLinesOnDisk() : ProgramTest("lines") {}
};

TEST_F(InputLinesOnDisk, EveryLineComesWholeWhereverThePiecesEnd) {
    // Lines that straddle the reader's 64 KiB pieces, one far longer than a piece.
    const std::string a(65535, 'a'), b(3, 'b'), c(200000, 'c');
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"one", {"one"}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\r\n\r\ntwo", {"one\r", "\r", "two"}},  // "\r" is the parser's to take off
        {a + "\n" + b + "\n" + c + "\n" + b, {a, b, c, b}},
    };
    for (const auto& c : cases) {
        testrun::writeFile(dir / "in.txt", c.text);
        std::string error;
        EXPECT_EQ(linesOf(dir / "in.txt", error), c.lines) << c.text.size();
        EXPECT_EQ(error, "");
    }
}

TEST_F(InputLinesOnDisk, AFileOverTheLimitEndsWithTheRefusal) {
    testrun::writeFile(dir / "in.txt", "at 0 key a\n" + std::string(300000, '#') + "\n");
    std::string error;
    linesOf(dir / "in.txt", error, 100000);
    EXPECT_EQ(error, "larger than 100000 bytes");
    EXPECT_NE(linesOf(dir / "missing.txt", error), std::vector<std::string>{"x"});
    EXPECT_FALSE(error.empty());
}

}  // namespace
