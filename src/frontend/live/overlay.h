// What the live frontends draw over and beside the picture, never into the frame buffer:
// notices, the pause and rewind banners, the end screen's offers, the first-run card and
// the co-pilot (arrows toward the targets, a heading-up radar, a floor and ceiling warning,
// a hint line). Framework-free: everything comes out as filled boxes in the frontend's own
// pixels, which the window and the page draw alike, in order, blended by their alpha.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/live/aim_marker.h"
#include "frontend/live/view_fit.h"

struct OverlayBox {
    int x = 0, y = 0, w = 0, h = 0;
    MarkerColour colour;
    bool operator==(const OverlayBox& o) const {
        return x == o.x && y == o.y && w == o.w && h == o.h && colour.r == o.colour.r && colour.g == o.colour.g &&
               colour.b == o.colour.b && colour.a == o.colour.a;
    }
};

// Boxes to draw, with the few shapes the overlay is made of.
class OverlayDrawing {
public:
    void clear() { boxes_.clear(); }
    void box(int x, int y, int w, int h, MarkerColour colour);
    // The game's own 8 x 8 font, `scale` pixels a dot, a dark shadow under each dot.
    void text(int x, int y, int scale, std::string_view text, MarkerColour colour);
    static int textWidth(std::string_view text, int scale) { return static_cast<int>(text.size()) * 8 * scale; }
    void line(int x0, int y0, int x1, int y1, int thickness, MarkerColour colour);
    void ring(int cx, int cy, int radius, int thickness, MarkerColour colour);
    const std::vector<OverlayBox>& boxes() const { return boxes_; }

private:
    std::vector<OverlayBox> boxes_;
};

// Which parts of the co-pilot show; each is one setting.
struct CopilotParts {
    bool arrows = true;
    bool radar = true;
    bool warning = true;
    bool hints = true;
};

// A target as the co-pilot sees it from the craft: to the right and ahead, in tiles.
struct CopilotTarget {
    double right = 0, ahead = 0;
};

// What the overlay shows now; the frontend fills it in each time it shows a picture.
struct OverlayContent {
    std::vector<std::string> notices;  // newest last, each shown for a few seconds
    std::string bannerTitle;           // "Paused", "Rewinding": a box over the picture's middle
    std::vector<std::string> bannerLines;
    std::vector<std::string> card;     // the first-run card: its lines, first one the title
    std::vector<std::string> endOffers;  // on the end screen, under its box
    bool copilot = false;              // play goes on: the co-pilot may show
    CopilotParts parts;
    std::vector<CopilotTarget> targets;
    int headingTenths = 0;             // unused by the drawing; kept for the hint
    // The terrain test's two readings and how near each is to its crash limit: 0 at the
    // limit, 1 far off.
    double floorMargin = 1, ceilingMargin = 1;
    std::string hint;
};

// How near the terrain test's readings are to a crash (0 at the limit, 1 far enough not to
// warn), from the values the game's own test computed this frame: a crash comes when
// `floorRowAhead` < 215 or `altitude` > 7499.
double floorMarginOf(int floorRowAhead);
double ceilingMarginOf(int altitude);
// Below this margin the warning shows.
constexpr double warnBelow = 1.0;

// Where a target is from the craft at (x, y) facing `heading`, in tiles, by the game's own
// step tables: `ahead` along the forward step, `right` across it.
CopilotTarget targetFromCraft(int32_t craftX, int32_t craftY, int heading, int32_t targetX, int32_t targetY);
// The picture's half view angle, in radians: the columns show heading +140 .. -139, of 1800.
constexpr double halfViewAngle = 140.0 * 3.14159265358979323846 / 900.0;

// The hint for the next step toward a hit.
std::string copilotHint(const OverlayContent& content, bool targetOnCross, bool climbedEnough);

// The overlay for an output of `outputW` x `outputH` pixels with the picture at `view`:
// on an output wider than the picture the radar and arrows' labels sit in the bars beside
// it, on a narrow one over the picture's edges.
void drawOverlay(const OverlayContent& content, int outputW, int outputH, const ViewRect& view, OverlayDrawing& out);
