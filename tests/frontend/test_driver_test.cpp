// The window's test driver on its own, without a window: which events fall due when, and
// the output shot and the renderer's name it writes.
#include "frontend/live/test_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::vector<size_t> drain(TestDriver& driver) {
    std::vector<size_t> out;
    while (const std::optional<size_t> due = driver.nextDue()) out.push_back(*due);
    return out;
}

TestDriver driverFor(const char* text, std::string shot = {}, std::string renderer = {}) {
    ParsedTestEvents parsed = parseTestEvents(text);
    EXPECT_EQ(parsed.error, "");
    return TestDriver(std::move(parsed.events), std::move(shot), std::move(renderer));
}

// A frame's events fall due when it starts, in file order, handed out one at a time; a
// frame the window skips over brings every earlier one; a wait for a key brings the next
// frame's at once.
TEST(TestDriver, EventsFallDueByFrameAndWhileTheGameWaits) {
    TestDriver driver = driverFor("at 0 focus\nat 0 motion 3 4\nat 2 key a\nat 5 key b\nat 5 quit\n");
    EXPECT_TRUE(driver.active());
    EXPECT_EQ(drain(driver), std::vector<size_t>{});
    driver.frameStarting(0);
    ASSERT_EQ(driver.nextDue(), std::optional<size_t>(0));
    EXPECT_EQ(drain(driver), std::vector<size_t>{1});
    driver.frameStarting(1);
    EXPECT_EQ(drain(driver), std::vector<size_t>{});
    driver.frameStarting(3);
    EXPECT_EQ(drain(driver), std::vector<size_t>{2});
    EXPECT_TRUE(driver.injectNext());
    EXPECT_EQ(drain(driver), (std::vector<size_t>{3, 4}));
    EXPECT_FALSE(driver.injectNext());
    driver.frameStarting(100);
    EXPECT_EQ(drain(driver), std::vector<size_t>{});
}

// Without events nothing is due and no shot is kept, even with a path for it.
TEST(TestDriver, WithoutEventsItDoesNothing) {
    TestDriver driver({}, "shot.ppm");
    EXPECT_FALSE(driver.active());
    EXPECT_FALSE(driver.wantsShot());
    driver.frameStarting(10);
    EXPECT_FALSE(driver.injectNext());
    EXPECT_EQ(driver.nextDue(), std::nullopt);
}

// The last picture kept is the one written, as a binary PPM of its size.
TEST(TestDriver, WritesTheLastKeptPictureAsPpm) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "caveflyer-test-driver-shot.ppm";
    std::filesystem::remove(path);
    TestDriver driver = driverFor("at 0 quit\n", path.string());
    ASSERT_TRUE(driver.wantsShot());
    driver.writeShot();
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing kept yet, nothing written";
    std::fill_n(driver.shotBuffer(4, 3), 4 * 3 * 3, uint8_t{7});
    uint8_t* last = driver.shotBuffer(2, 1);
    const uint8_t pixels[] = {1, 2, 3, 250, 251, 252};
    std::copy(std::begin(pixels), std::end(pixels), last);
    driver.writeShot();
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string("P6\n2 1\n255\n") + std::string(std::begin(pixels), std::end(pixels)));
    in.close();
    std::filesystem::remove(path);
}

// The renderer's name goes out as one line, and only from a driver with events.
TEST(TestDriver, ReportsTheRendererOnlyWhenDriving) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "caveflyer-test-driver-renderer.txt";
    std::filesystem::remove(path);
    TestDriver({}, "", path.string()).reportRenderer("software");
    EXPECT_FALSE(std::filesystem::exists(path));
    driverFor("at 0 quit\n", "", path.string()).reportRenderer("opengl");
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "opengl\n");
    in.close();
    std::filesystem::remove(path);
}

}  // namespace
