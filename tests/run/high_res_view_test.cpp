// What the player sees at --view-scale K: the view's pixels from the high-res
// picture, everything else exact; every writer of the frame buffer takes its pixels back
// from the view; and the game runs the same at every K, through a crash and a mission end.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/variables.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "platform/view_ownership.h"
#include "render/render_view.h"
#include "formats/dumps.h"
#include "run/high_res_view.h"
#include "formats/png.h"
#include "targets/targets.h"
#include "world/tables.h"
#include "../support/game_fixture.h"
#include "../support/play_helpers.h"
#include "../support/png_reader.h"

namespace {

// A test host that also does what the frontends do with a high-res view.
struct ViewHost : WatchingHost {
    HighResView* view = nullptr;
    std::function<void()> onRendered;
    void viewRenderStarts() override {
        if (view) view->renderStarts();
    }
    void viewRendered() override {
        if (view) view->rendered();
        if (onRendered) onRendered();
    }
};

// Checks the composite against the rule, pixel by pixel; returns the number of screen
// pixels shown from the high-res view.
int expectCompositeRule(HighResView& v) {
    const int k = v.scale(), w = v.width();
    const uint8_t* picture = v.picture();
    const HighResRender& fine = v.highResRender();
    int fromView = 0, wrong = 0;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            const bool owned = viewOwnership[y * screenWidth + x] != 0;
            fromView += owned;
            // Only pixels of the view area can be the view's.
            if (owned && (x < 20 || x > 299 || y > viewBottom[x])) ++wrong;
            for (int dy = 0; dy < k; ++dy)
                for (int dx = 0; dx < k; ++dx) {
                    const size_t at = static_cast<size_t>(y * k + dy) * w + x * k + dx;
                    const uint8_t expected = owned ? fine.pixels[at] : frameBuffer[y * screenWidth + x];
                    if (picture[at] != expected) ++wrong;
                }
        }
    EXPECT_EQ(wrong, 0);
    return fromView;
}

class HighResViewTest : public ::testing::Test {
protected:
    ViewHost h;
    void TearDown() override { setHost(nullptr); }
};

TEST_F(HighResViewTest, ViewPixelsComeFromThePictureThePanelAndOverlaysAreExact) {
    h.seed = 3.0;
    ASSERT_TRUE(startGame(h));
    HighResView view(2, 2);
    h.view = &view;
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(playFrame());
    const int fromView = expectCompositeRule(view);
    // Nearly the whole view area of 280 columns is the view's; the panel and text are not.
    EXPECT_GT(fromView, 280 * 150);
    for (int x = 0; x < screenWidth; ++x)
        for (int y = viewBottom[x] + 1; y < screenHeight; ++y) ASSERT_EQ(viewOwnership[y * screenWidth + x], 0);

    // A shot draws tracer lines over the view, seen when the next render shows the frame:
    // those pixels are shown exact.
    heading = 1200;
    ASSERT_TRUE(aimAt(0));
    ASSERT_FALSE(playFrame());
    int tracer = 0;
    h.onRender = [&] {
        for (int p = 0; p < screenBytes; ++p)
            if (frameBuffer[p] == 254) {
                ++tracer;
                EXPECT_EQ(viewOwnership[p], 0) << "pixel " << p;
            }
        expectCompositeRule(view);
    };
    keyboardPush(" ");
    ASSERT_FALSE(playFrame());
    EXPECT_GT(tracer, 50);
    h.onRender = nullptr;
    h.view = nullptr;
}

// Detail steps 2 and 4: the key blanks the view, and the columns the renderer skips stay
// the exact (blank) pixels; the drawn ones are the view's, their top row black.
TEST_F(HighResViewTest, DetailStepGapsShowTheExactPixels) {
    h.seed = 2.0;
    ASSERT_TRUE(startGame(h));
    HighResView view(2, 2);
    h.view = &view;
    for (int i = 0; i < 2; ++i) ASSERT_FALSE(playFrame());
    for (int step : {2, 4}) {
        keyboardPush("s");
        ASSERT_FALSE(playFrame());
        ASSERT_EQ(detailStep, step);
        expectCompositeRule(view);
        const uint8_t* picture = view.picture();
        for (int x = 20; x <= 299; ++x) {
            const bool drawn = (x - 20) % step == 0;
            int owned = 0;
            for (int y = 0; y <= viewBottom[x]; ++y) owned += viewOwnership[y * screenWidth + x];
            if (drawn) {
                EXPECT_GT(owned, viewBottom[x] - 2) << "column " << x;
                for (int d = 0; d < 4; ++d) EXPECT_EQ(picture[(d / 2) * 640 + 2 * x + d % 2], 0) << "column " << x;
            } else {
                EXPECT_EQ(owned, 0) << "column " << x;
            }
        }
    }
    h.view = nullptr;
}

// Each writer, applied after a render, takes back exactly the pixels it writes.
TEST_F(HighResViewTest, EveryWriterTakesItsPixelsBackFromTheView) {
    ASSERT_TRUE(startGame(h));
    HighResView view(2, 1);
    const struct {
        const char* name;
        std::function<void()> write;
    } writers[] = {
        {"setPixel", [] { setPixel(100, 50, 9); }},
        {"drawLine", [] { drawLine(30, 10, 250, 160, 9); }},
        {"fillBox", [] { fillBox(40, 20, 90, 70, 9); }},
        {"drawCircle", [] { drawCircle(160, 100, 40, 9); }},
        {"drawCircle aspect", [] { drawCircle(120, 90, 30, 9, 0.5); }},
        {"videoWrite", [] { videoWrite(100 * 320 + 160, 9); }},
        {"printText", [] {
             setTextColor(9);
             moveTextCursor(5, 8);
             printText("CRASH!", false);
         }},
        {"printNumber", [] {
             moveTextCursor(7, 3);
             printNumber(-1234);
         }},
        {"clearScreen", [] { clearScreen(); }},
        {"setGraphicsMode", [] { setGraphicsMode(ScreenMode::graphics); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        // Which pixels it writes: the ones it changes on a frame buffer of another colour.
        std::memset(frameBuffer, 7, screenBytes);
        w.write();
        std::vector<bool> written(screenBytes);
        for (int p = 0; p < screenBytes; ++p) written[p] = frameBuffer[p] != 7;
        std::memset(frameBuffer, 7, screenBytes);
        std::memset(viewOwnership, 1, screenBytes);
        w.write();
        int wrong = 0, taken = 0;
        for (int p = 0; p < screenBytes; ++p) {
            wrong += viewOwnership[p] != (written[p] ? 0 : 1);
            taken += written[p];
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(taken, 0);
    }
}

// The state of a run at every render and at its end, to compare runs at different K.
struct Trace {
    std::vector<std::vector<uint8_t>> frames;
    std::string state;
    std::vector<std::string> views;  // the view screenshot at each render, K > 1
};

template <typename Play>
Trace playWith(int scale, double seed, Play play) {
    ViewHost host;
    host.seed = seed;
    Trace trace;
    framesStarted = rendersDone = 0;
    EXPECT_TRUE(startGame(host));
    std::unique_ptr<HighResView> view;
    if (scale > 1) view = std::make_unique<HighResView>(scale, 3);
    host.view = view.get();
    host.onRender = [&] { trace.frames.emplace_back(frameBuffer, frameBuffer + screenBytes); };
    host.onRendered = [&] {
        if (view) expectCompositeRule(*view);
    };
    play(host);
    trace.state = stateJson(ExitKind::frames);
    if (view) {
        const testpng::Image img = testpng::read(viewPng(view.get()));
        EXPECT_EQ(img.width, 320u * scale);
        EXPECT_EQ(img.height, 200u * scale);
    }
    host.view = nullptr;
    setHost(nullptr);
    return trace;
}

void crashAndGoOn(ViewHost& h) {
    h.waitAnswers = {"n"};
    for (int frames = 0; h.waits == 0 && frames < 70; ++frames) {
        keyboardPush("+");
        ASSERT_FALSE(endsProgram([] { ASSERT_FALSE(playFrame()); }));
    }
    ASSERT_EQ(h.waits, 1);
    pointerMoveTo(300, 90);
    for (int i = 0; i < 10; ++i) ASSERT_FALSE(endsProgram([] { playFrame(); }));
}

void completeTheMission(ViewHost& h) {
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(playFrame());
    heading = 1200;
    h.waitAnswers = {"n"};
    for (int shot = 0; shot < 3; ++shot) {
        ASSERT_TRUE(aimAt(0));
        ASSERT_FALSE(endsProgram([] { ASSERT_FALSE(playFrame()); }));
        keyboardPush(" ");
        ASSERT_FALSE(endsProgram([] { ASSERT_FALSE(playFrame()); }));
        ASSERT_FALSE(endsProgram([] { ASSERT_FALSE(playFrame()); }));
    }
    ASSERT_EQ(h.waits, 1);
    ASSERT_EQ(endLine1, " Mission complete");
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(endsProgram([] { playFrame(); }));
}

void expectSameRun(const Trace& exact, const Trace& scaled) {
    ASSERT_EQ(exact.frames.size(), scaled.frames.size());
    for (size_t i = 0; i < exact.frames.size(); ++i) ASSERT_TRUE(exact.frames[i] == scaled.frames[i]) << "render " << i;
    EXPECT_EQ(exact.state, scaled.state);
}

TEST(HighResViewRun, ACrashAtScaleTwoRunsAsAtScaleOne) {
    const Trace exact = playWith(1, 4.0, crashAndGoOn);
    expectSameRun(exact, playWith(2, 4.0, crashAndGoOn));
}

TEST(HighResViewRun, AMissionEndAtScaleTwoRunsAsAtScaleOne) {
    const Trace exact = playWith(1, 3.0, completeTheMission);
    expectSameRun(exact, playWith(2, 3.0, completeTheMission));
}

}  // namespace
