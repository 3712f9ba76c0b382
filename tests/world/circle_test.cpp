// The ellipse outline that the view's lower edge and every height map are drawn with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "platform/screen.h"

namespace {

using Pixel = std::pair<int, int>;

// Every non-zero pixel of the screen, as (x, y).
std::set<Pixel> drawnPixels() {
    std::set<Pixel> pixels;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            if (frameBuffer[y * screenWidth + x] != 0) pixels.insert({x, y});
    return pixels;
}

std::set<Pixel> drawAlone(int cx, int cy, double r, int colour) {
    clearScreen();
    drawCircle(cx, cy, r, colour);
    return drawnPixels();
}

std::set<Pixel> drawAlone(int cx, int cy, double r, int colour, double aspect) {
    clearScreen();
    drawCircle(cx, cy, r, colour, aspect);
    return drawnPixels();
}

struct Extent {
    int left, right, top, bottom;
};

Extent extentOf(const std::set<Pixel>& pixels) {
    Extent e{1 << 20, -(1 << 20), 1 << 20, -(1 << 20)};
    for (auto [x, y] : pixels) {
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
        e.top = std::min(e.top, y);
        e.bottom = std::max(e.bottom, y);
    }
    return e;
}

void expectEllipseExtent(const std::set<Pixel>& pixels, int cx, int cy, int rx, int ry) {
    const Extent e = extentOf(pixels);
    EXPECT_EQ(e.left, cx - rx);
    EXPECT_EQ(e.right, cx + rx);
    EXPECT_EQ(e.top, cy - ry);
    EXPECT_EQ(e.bottom, cy + ry);
    // The four ends of the axes lie on the outline.
    EXPECT_TRUE(pixels.count({cx - rx, cy}));
    EXPECT_TRUE(pixels.count({cx + rx, cy}));
    EXPECT_TRUE(pixels.count({cx, cy - ry}));
    EXPECT_TRUE(pixels.count({cx, cy + ry}));
}

TEST(CircleOutline, RadiusZeroSetsOnlyTheCentre) {
    for (double r : {0.0, 0.4, 0.5}) {  // 0.5 rounds to the even 0
        SCOPED_TRACE(r);
        EXPECT_EQ(drawAlone(100, 50, r, 7), (std::set<Pixel>{{100, 50}}));
        EXPECT_EQ(drawAlone(100, 50, r, 7, 0.5), (std::set<Pixel>{{100, 50}}));
        EXPECT_EQ(drawAlone(100, 50, r, 7, 2.0), (std::set<Pixel>{{100, 50}}));
        EXPECT_EQ(frameBuffer[50 * screenWidth + 100], 7);
    }
}

TEST(CircleOutline, DefaultAspectIsAboutASixthLowerThanWide) {
    for (int r : {1, 2, 3, 5, 10, 11, 24, 40, 63, 99}) {
        SCOPED_TRACE(r);
        const int ry = (r * 213 + 128) / 256;
        expectEllipseExtent(drawAlone(160, 100, r, 9), 160, 100, r, ry);
    }
}

TEST(CircleOutline, RealRadiusIsRoundedHalfToEvenFirst) {
    struct Case {
        double r;
        int rounded;
    };
    for (Case c : {Case{2.5, 2}, Case{3.5, 4}, Case{7.4, 7}, Case{7.6, 8}, Case{23.5, 24}}) {
        SCOPED_TRACE(c.r);
        expectEllipseExtent(drawAlone(160, 100, c.r, 3), 160, 100, c.rounded, (c.rounded * 213 + 128) / 256);
        // With an aspect the rounded radius is the horizontal (aspect <= 1) or the vertical one.
        expectEllipseExtent(drawAlone(160, 100, c.r, 3, 1.0), 160, 100, c.rounded, c.rounded);
    }
}

TEST(CircleOutline, AspectChoosesWhichAxisIsTheRadius) {
    struct Case {
        int r;
        double aspect;
        int rx, ry;
    };
    const Case cases[] = {
        {20, 1.0, 20, 20},   // a true circle
        {20, 0.5, 20, 10},   // aspect <= 1: horizontal r, vertical r * aspect
        {32, 0.25, 32, 8},
        {20, 2.0, 10, 20},   // aspect > 1: vertical r, horizontal r / aspect
        {40, 2.0, 20, 40},
        {30, 3.0, 10, 30},
        {24, 1.5, 16, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r << " aspect " << c.aspect);
        expectEllipseExtent(drawAlone(160, 100, c.r, 5, c.aspect), 160, 100, c.rx, c.ry);
    }
}

TEST(CircleOutline, DrawsOnlyItsColourAndLeavesTheRestAlone) {
    clearScreen();
    fillBox(0, 0, 319, 199, 40);
    drawCircle(160, 100, 30, 200);
    int outline = 0;
    for (int i = 0; i < screenBytes; ++i) {
        ASSERT_TRUE(frameBuffer[i] == 40 || frameBuffer[i] == 200) << "offset " << i;
        outline += frameBuffer[i] == 200;
    }
    EXPECT_GT(outline, 0);
    // An outline, not a disc: the inside keeps the background.
    EXPECT_EQ(getPixel(160, 100), 40);
    EXPECT_EQ(getPixel(150, 95), 40);
}

// The outline is a closed, gap-free 8-connected curve lying within a pixel of the true
// ellipse and passing within a pixel of every point of it: the height maps rely on this
// for rings without holes, the view's lower edge for a pixel in every column.
TEST(CircleOutline, OutlineIsClosedGapFreeAndFollowsTheEllipse) {
    struct Case {
        double r, aspect;  // aspect 0: the default one
    };
    std::vector<Case> cases;
    for (int r : {1, 2, 3, 4, 5, 7, 10, 16, 24, 33, 50, 63, 90}) cases.push_back({double(r), 0.0});
    for (Case c : {Case{20, 0.5}, Case{60, 0.25}, Case{9, 1.0}, Case{40, 1.0}, Case{2, 2.0}, Case{10, 2.0},
                   Case{60, 2.0}, Case{98, 2.0}, Case{90, 3.0}, Case{24, 1.5}})
        cases.push_back(c);

    const int cx = 160, cy = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r << " aspect " << c.aspect);
        const int r = static_cast<int>(c.r);
        int rx = r, ry = (r * 213 + 128) / 256;
        std::set<Pixel> pixels;
        if (c.aspect == 0.0) {
            pixels = drawAlone(cx, cy, c.r, 1);
        } else {
            if (c.aspect <= 1.0) {
                ry = static_cast<int>(std::lround(r * c.aspect));
            } else {
                rx = static_cast<int>(std::lround(r / c.aspect));
                ry = r;
            }
            pixels = drawAlone(cx, cy, c.r, 1, c.aspect);
        }
        ASSERT_FALSE(pixels.empty());

        // Closed: every pixel has at least two 8-neighbours on the outline.
        for (auto [x, y] : pixels) {
            int neighbours = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && pixels.count({x + dx, y + dy})) ++neighbours;
            EXPECT_GE(neighbours, 2) << "open end at " << x << "," << y;
        }
        // Connected: one 8-connected piece.
        std::set<Pixel> reached{*pixels.begin()};
        std::vector<Pixel> todo{*pixels.begin()};
        while (!todo.empty()) {
            auto [x, y] = todo.back();
            todo.pop_back();
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (pixels.count({x + dx, y + dy}) && reached.insert({x + dx, y + dy}).second)
                        todo.push_back({x + dx, y + dy});
        }
        EXPECT_EQ(reached.size(), pixels.size()) << "outline falls apart";

        // Every pixel is within one pixel (each way) of the true ellipse.
        auto minSq = [](double lo, double hi) { return lo <= 0 && hi >= 0 ? 0.0 : std::min(lo * lo, hi * hi); };
        for (auto [x, y] : pixels) {
            const double px = x - cx, py = y - cy;
            const double fMin = minSq((px - 1) / rx, (px + 1) / rx) + minSq((py - 1) / ry, (py + 1) / ry) - 1;
            const double fMax = std::max(std::pow((px - 1) / rx, 2), std::pow((px + 1) / rx, 2)) +
                                std::max(std::pow((py - 1) / ry, 2), std::pow((py + 1) / ry, 2)) - 1;
            EXPECT_TRUE(fMin <= 0 && fMax >= 0) << "stray pixel " << x << "," << y;
        }
        // And the true ellipse passes within one pixel of the outline everywhere.
        for (int step = 0; step < 720; ++step) {
            const double t = step * (3.14159265358979 / 360);
            const int ex = static_cast<int>(std::lround(cx + rx * std::cos(t)));
            const int ey = static_cast<int>(std::lround(cy + ry * std::sin(t)));
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = pixels.count({ex + dx, ey + dy}) > 0;
            EXPECT_TRUE(near) << "gap near " << ex << "," << ey;
        }
    }
}

// Off-screen parts are dropped, nothing wraps onto a neighbouring row or column, and a
// circle wholly off the screen draws nothing.
TEST(CircleOutline, ClipsSilentlyAtTheScreenEdges) {
    struct Shape {
        double r, aspect;
    };
    for (Shape s : {Shape{30, 0.0}, Shape{60, 2.0}, Shape{45, 0.5}}) {
        SCOPED_TRACE(testing::Message() << "r " << s.r << " aspect " << s.aspect);
        auto draw = [&](int cx, int cy) {
            return s.aspect == 0.0 ? drawAlone(cx, cy, s.r, 1) : drawAlone(cx, cy, s.r, 1, s.aspect);
        };
        const std::set<Pixel> whole = draw(160, 100);
        for (Pixel centre : {Pixel{0, 0}, Pixel{319, 199}, Pixel{5, 190}, Pixel{-20, 100}, Pixel{330, 50},
                             Pixel{160, -25}, Pixel{64, 0}, Pixel{64, 128}}) {
            SCOPED_TRACE(testing::Message() << "centre " << centre.first << "," << centre.second);
            std::set<Pixel> expected;
            for (auto [x, y] : whole) {
                const int sx = x - 160 + centre.first, sy = y - 100 + centre.second;
                if (sx >= 0 && sx < screenWidth && sy >= 0 && sy < screenHeight) expected.insert({sx, sy});
            }
            EXPECT_EQ(draw(centre.first, centre.second), expected);
        }
        for (Pixel centre : {Pixel{-200, -200}, Pixel{600, 100}, Pixel{160, 400}, Pixel{-100, 300}}) {
            EXPECT_TRUE(draw(centre.first, centre.second).empty());
        }
    }
    clearScreen();
}

}  // namespace
