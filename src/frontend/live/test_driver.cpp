/*
 * Keeps a cursor into the event list and a queue of the indices it has passed. frameStarting and
 * injectNext move the cursor, and nextDue empties the queue from the front, so events come out in
 * file order. The picture and the renderer's name reach a file only if a path was given; a driver
 * without events drops both paths and writes neither.
 */
#include "frontend/live/test_driver.h"

#include <cstdlib>
#include <utility>

#include "formats/number_text.h"
#include "system/output_file.h"

// The class declares events_ ahead of both paths, so it is already filled when they test it; the
// argument itself has been moved from by then.
TestDriver::TestDriver(std::vector<TestEvent> events, std::string shotPath, std::string rendererPath)
    : events_(std::move(events)),
      shotPath_(events_.empty() ? std::string() : std::move(shotPath)),
      rendererPath_(events_.empty() ? std::string() : std::move(rendererPath)) {}

bool TestDriver::fromEnvironment(TestDriver& driver, std::string& error) {
    // Cleared first, so a missing setting or a bad file leaves an inactive driver and not the
    // caller's earlier one.
    driver = TestDriver();
    const char* path = std::getenv("CAVEFLYER_TEST_EVENTS");
    if (!path || !*path) return true;
    std::string text;
    if (const std::string why = readWholeFile(path, text); !why.empty()) {
        error = escaped(path) + ": cannot read: " + why;
        return false;
    }
    ParsedTestEvents parsed = parseTestEvents(text);
    if (!parsed.error.empty()) {
        error = escaped(path) + ": " + parsed.error;
        return false;
    }
    const char* shot = std::getenv("CAVEFLYER_TEST_OUTPUT_SHOT");
    const char* renderer = std::getenv("CAVEFLYER_TEST_RENDERER");
    driver = TestDriver(std::move(parsed.events), shot ? shot : "", renderer ? renderer : "");
    return true;
}

void TestDriver::frameStarting(int64_t frame) {
    while (next_ < events_.size() && events_[next_].frame <= frame) due_.push_back(next_++);
}

bool TestDriver::injectNext() {
    if (next_ >= events_.size()) return false;
    // Events that share a frame fall due together: with frames 5, 5 and 9, the first call queues
    // two and the second one.
    frameStarting(events_[next_].frame);
    return true;
}

std::optional<size_t> TestDriver::nextDue() {
    if (due_.empty()) return std::nullopt;
    const size_t index = due_.front();
    due_.pop_front();
    return index;
}

uint8_t* TestDriver::shotBuffer(int width, int height) {
    shot_.assign(static_cast<size_t>(width) * height * 3, 0);
    shotW_ = width;
    shotH_ = height;
    return shot_.data();
}

void TestDriver::writeShot() const {
    if (shotPath_.empty() || shot_.empty()) return;
    std::string ppm = "P6\n" + std::to_string(shotW_) + " " + std::to_string(shotH_) + "\n255\n";
    ppm.append(shot_.begin(), shot_.end());
    writeFileAtomically(shotPath_, ppm);
}

void TestDriver::reportRenderer(const std::string& name) const {
    if (!rendererPath_.empty()) writeFileAtomically(rendererPath_, name + "\n");
}
