#include "frontend/live/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/font.h"
#include "world/tables.h"

namespace {
constexpr MarkerColour shadow{0, 0, 0, 200};
constexpr MarkerColour panel{0, 0, 0, 170};
constexpr MarkerColour white{255, 255, 255, 240};
constexpr MarkerColour pale{200, 220, 255, 200};
constexpr MarkerColour amber{255, 176, 32, 240};
constexpr MarkerColour red{255, 64, 48, 245};
constexpr MarkerColour green{64, 230, 96, 230};
constexpr MarkerColour ringColour{120, 200, 140, 150};
constexpr double pi = 3.14159265358979323846;

// Text on a dark box, centred on `cx`; returns the box's height.
int label(OverlayDrawing& out, int cx, int y, int scale, std::string_view text, MarkerColour colour) {
    const int w = OverlayDrawing::textWidth(text, scale), pad = 2 * scale;
    out.box(cx - w / 2 - pad, y - pad, w + 2 * pad, 8 * scale + 2 * pad, panel);
    out.text(cx - w / 2, y, scale, text, colour);
    return 8 * scale + 2 * pad;
}

// A filled triangle pointing from the middle of its base toward (tipX, tipY).
void arrowHead(OverlayDrawing& out, int tipX, int tipY, double angle, int size, MarkerColour colour) {
    // angle: the direction the tip points, 0 up, growing clockwise.
    const double ux = std::sin(angle), uy = -std::cos(angle);  // toward the tip
    const double px = -uy, py = ux;                             // across
    const int steps = std::max(2, size);
    for (int i = 0; i <= steps; ++i) {
        const double back = size * static_cast<double>(i) / steps;
        const double half = back * 0.6;
        const int x0 = static_cast<int>(std::lrint(tipX - ux * back - px * half));
        const int y0 = static_cast<int>(std::lrint(tipY - uy * back - py * half));
        const int x1 = static_cast<int>(std::lrint(tipX - ux * back + px * half));
        const int y1 = static_cast<int>(std::lrint(tipY - uy * back + py * half));
        out.line(x0, y0, x1, y1, 2, colour);
    }
}

// `text` in lines of at most `width` pixels at `scale`, broken at blanks where it can.
std::vector<std::string> wrapped(std::string_view text, int width, int scale) {
    const size_t most = static_cast<size_t>(std::max(8, width / (8 * scale)));
    std::vector<std::string> lines;
    while (text.size() > most) {
        size_t cut = text.rfind(' ', most);
        if (cut == std::string_view::npos || cut == 0) cut = most;
        lines.emplace_back(text.substr(0, cut));
        text.remove_prefix(cut);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    if (!text.empty()) lines.emplace_back(text);
    return lines;
}

std::string tilesText(double right, double ahead) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", std::hypot(right, ahead));
    return text;
}
}  // namespace

void OverlayDrawing::box(int x, int y, int w, int h, MarkerColour colour) {
    if (w <= 0 || h <= 0 || colour.a == 0) return;
    boxes_.push_back(OverlayBox{x, y, w, h, colour});
}

void OverlayDrawing::text(int x, int y, int scale, std::string_view s, MarkerColour colour) {
    scale = std::max(scale, 1);
    for (int pass = 0; pass < 2; ++pass) {
        const int shift = pass == 0 ? std::max(1, scale / 2) : 0;
        const MarkerColour c = pass == 0 ? shadow : colour;
        for (size_t i = 0; i < s.size(); ++i) {
            const uint8_t* glyph = glyphFor(static_cast<unsigned char>(s[i]));
            const int gx = x + static_cast<int>(i) * 8 * scale + shift;
            for (int row = 0; row < 8; ++row) {
                // Runs of dots in a row as one box each.
                int bit = 0;
                while (bit < 8) {
                    if (!(glyph[row] & (0x80 >> bit))) {
                        ++bit;
                        continue;
                    }
                    int end = bit;
                    while (end < 8 && (glyph[row] & (0x80 >> end))) ++end;
                    box(gx + bit * scale, y + row * scale + shift, (end - bit) * scale, scale, c);
                    bit = end;
                }
            }
        }
    }
}

void OverlayDrawing::line(int x0, int y0, int x1, int y1, int thickness, MarkerColour colour) {
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int steps = std::max(dx, dy);
    const int t = std::max(thickness, 1);
    if (steps == 0) {
        box(x0 - t / 2, y0 - t / 2, t, t, colour);
        return;
    }
    // Straight lines are one box; others a dot a pixel, which is few for these sizes.
    if (dx == 0 || dy == 0) {
        box(std::min(x0, x1) - t / 2, std::min(y0, y1) - t / 2, dx + t, dy + t, colour);
        return;
    }
    for (int i = 0; i <= steps; ++i) {
        const int x = x0 + static_cast<int>(std::lrint(static_cast<double>(x1 - x0) * i / steps));
        const int y = y0 + static_cast<int>(std::lrint(static_cast<double>(y1 - y0) * i / steps));
        box(x - t / 2, y - t / 2, t, t, colour);
    }
}

void OverlayDrawing::ring(int cx, int cy, int radius, int thickness, MarkerColour colour) {
    const int n = std::max(16, radius * 3);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * pi * i / n;
        const int x = cx + static_cast<int>(std::lrint(radius * std::cos(a)));
        const int y = cy + static_cast<int>(std::lrint(radius * std::sin(a)));
        box(x - thickness / 2, y - thickness / 2, thickness, thickness, colour);
    }
}

double floorMarginOf(int floorRowAhead) {
    // A floor height step moves the reading by 80: warn from six steps off.
    return std::clamp((floorRowAhead - 215) / 480.0, 0.0, 1.0);
}

double ceilingMarginOf(int altitude) { return std::clamp((7499 - altitude) / 480.0, 0.0, 1.0); }

CopilotTarget targetFromCraft(int32_t craftX, int32_t craftY, int heading, int32_t targetX, int32_t targetY) {
    const int h = ((heading % 1800) + 1800) % 1800;
    const int left = (h + 450) % 1800;  // a quarter turn to the left
    const double dx = static_cast<double>(targetX) - craftX, dy = static_cast<double>(targetY) - craftY;
    const double fx = -sinStep(h), fy = -cosStep(h);
    const double lx = -sinStep(left), ly = -cosStep(left);
    const double fl = std::hypot(fx, fy), ll = std::hypot(lx, ly);
    CopilotTarget t;
    if (fl == 0 || ll == 0) return t;  // before start-up has built the tables
    t.ahead = (dx * fx + dy * fy) / fl / 65536.0;
    t.right = -(dx * lx + dy * ly) / ll / 65536.0;
    return t;
}

std::string copilotHint(const OverlayContent& c, bool targetOnCross, bool climbedEnough) {
    if (c.floorMargin < warnBelow) return "climb: the floor ahead is close (right button)";
    if (c.ceilingMargin < warnBelow) return "descend: the ceiling ahead is close (left button)";
    if (c.targets.empty()) return "";
    const CopilotTarget* near = &c.targets[0];
    for (const CopilotTarget& t : c.targets)
        if (std::hypot(t.right, t.ahead) < std::hypot(near->right, near->ahead)) near = &t;
    if (targetOnCross) return "fire now: the cross is green (space)";
    if (std::abs(std::atan2(near->right, near->ahead)) > halfViewAngle * 0.5) return "turn toward the arrow";
    if (!climbedEnough) return "climb to see the floor at the centre (right button)";
    return "fire when the cross is green (space)";
}

void drawOverlay(const OverlayContent& c, int outW, int outH, const ViewRect& view, OverlayDrawing& out) {
    out.clear();
    if (view.w <= 0 || view.h <= 0) return;
    // Text scales: 8 px letters at the smallest window; the banners' and the end screen's
    // grow with the picture, the running lines (hint, notices) more slowly.
    const int big = std::max(1, view.w / 320);
    const int s = std::max(1, view.w / 480);
    const int m = 4 * s;                      // margin
    const int lineH = 10 * s;
    auto atRow = [&](int row) { return view.y + row * view.h / 200; };
    auto atColumn = [&](double column) { return view.x + static_cast<int>(std::lrint(column * view.w / 320.0)); };

    if (c.copilot) {
        // Heading-up radar with rings at 3, 6 and 12 tiles: in the left bar when there is
        // room, else over the picture's top right corner.
        if (c.parts.radar) {
            const bool inBar = view.x >= 2 * 40 + 2 * m;
            const int radius = inBar ? std::min(std::max(40, view.h / 6), (view.x - 2 * m) / 2) : std::max(24, view.h / 8);
            const int cx = inBar ? view.x / 2 : view.x + view.w - radius - m;
            const int cy = inBar ? view.y + radius + m : view.y + radius + m;
            out.box(cx - radius, cy - radius, 2 * radius + 1, 2 * radius + 1, MarkerColour{0, 0, 0, 90});
            for (int ring = 1; ring <= 3; ++ring) out.ring(cx, cy, radius * (1 << (ring - 1)) / 4, 1, ringColour);
            out.line(cx, cy - radius, cx, cy + radius, 1, MarkerColour{120, 200, 140, 70});
            out.line(cx - radius, cy, cx + radius, cy, 1, MarkerColour{120, 200, 140, 70});
            arrowHead(out, cx, cy - 3 * s, 0, 4 * s, white);
            const double perTile = radius / 12.0;
            for (const CopilotTarget& t : c.targets) {
                double x = t.right * perTile, y = -t.ahead * perTile;
                const double r = std::hypot(x, y);
                if (r > radius - 2) {  // past the outer ring: on it, toward the target
                    x *= (radius - 2) / r;
                    y *= (radius - 2) / r;
                }
                const int d = std::max(3, 2 * s);
                out.box(cx + static_cast<int>(std::lrint(x)) - d / 2, cy + static_cast<int>(std::lrint(y)) - d / 2, d, d,
                        red);
            }
            out.text(cx - radius, cy + radius + s, std::max(1, s / 2 + (s > 1 ? 0 : 0)), "12 tiles", pale);
        }

        // Arrows: over the view's top edge above a target in sight, at a side edge toward
        // one out of sight; each with its distance in tiles.
        if (c.parts.arrows)
            for (const CopilotTarget& t : c.targets) {
                const double bearing = std::atan2(t.right, t.ahead);  // radians, right positive
                const std::string dist = tilesText(t.right, t.ahead);
                const int size = 7 * s;
                if (std::abs(bearing) <= halfViewAngle) {
                    // Column 160 looks along the heading; a column per heading unit.
                    const double column = std::clamp(160.0 + bearing * 900.0 / pi, 20.0, 299.0);
                    const int x = atColumn(column), y = atRow(2) + size;
                    arrowHead(out, x, y, pi, size, amber);
                    out.text(x - OverlayDrawing::textWidth(dist, s) / 2, y + 2 * s, s, dist, amber);
                } else {
                    const bool right = bearing > 0;
                    // In the bar beside the picture where there is one, else at its edge.
                    const bool bar = view.x >= 2 * size + OverlayDrawing::textWidth("99.9", s) + 2 * m;
                    const int x = bar ? (right ? outW - m : m) : (right ? atColumn(318) - m : atColumn(2) + m);
                    // Higher up the edge for one nearly ahead, lower for one behind; below
                    // the radar's corner.
                    const double behind = (std::abs(bearing) - halfViewAngle) / (pi - halfViewAngle);
                    const int y = atRow(70 + static_cast<int>(behind * 70));
                    arrowHead(out, x, y, right ? pi / 2 : -pi / 2, size, amber);
                    const int tw = OverlayDrawing::textWidth(dist, s);
                    out.text(right ? x - size - tw - 2 * s : x + size + 2 * s, y - 4 * s, s, dist, amber);
                }
            }

        // The terrain test near its crash limit.
        if (c.parts.warning) {
            const bool floor = c.floorMargin < warnBelow, ceiling = c.ceilingMargin < warnBelow;
            if (floor || ceiling) {
                const double margin = std::min(c.floorMargin, c.ceilingMargin);
                const std::string text = floor ? "FLOOR AHEAD - CLIMB" : "CEILING AHEAD - DESCEND";
                label(out, view.x + view.w / 2, atRow(48), 2 * s, text, margin < 0.5 ? red : amber);
            }
        }

        // The hint: in the bar above the picture when there is room, else over its top.
        if (c.parts.hints && !c.hint.empty()) {
            const int y = view.y >= lineH + 2 * m ? view.y - lineH - m : atRow(32);
            const int width = view.y >= lineH + 2 * m ? outW - 2 * m : view.w - 2 * m;
            label(out, view.x + view.w / 2, y, s, wrapped(c.hint, width, s).front(), white);
        }
    }

    if (!c.endOffers.empty()) {
        int y = atRow(163);
        for (const std::string& line : c.endOffers) y += label(out, view.x + view.w / 2, y, big, line, white) + big;
    }

    if (!c.bannerTitle.empty()) {
        const int lh = 10 * big, pad = 4 * big;
        int w = OverlayDrawing::textWidth(c.bannerTitle, 2 * big);
        for (const std::string& line : c.bannerLines) w = std::max(w, OverlayDrawing::textWidth(line, big));
        const int h = 16 * big + 2 * pad + static_cast<int>(c.bannerLines.size()) * lh + pad;
        const int x = view.x + (view.w - w) / 2 - 2 * pad, y = atRow(70) - h / 2;
        out.box(x, y, w + 4 * pad, h, MarkerColour{0, 0, 0, 190});
        out.text(view.x + (view.w - OverlayDrawing::textWidth(c.bannerTitle, 2 * big)) / 2, y + pad, 2 * big,
                 c.bannerTitle, white);
        int ly = y + pad + 16 * big + pad;
        for (const std::string& line : c.bannerLines) {
            out.text(view.x + (view.w - OverlayDrawing::textWidth(line, big)) / 2, ly, big, line, pale);
            ly += lh;
        }
    }

    if (!c.card.empty()) {
        // Over the whole output, so a narrow window still has room for the lines.
        size_t longest = 0;
        for (const std::string& line : c.card) longest = std::max(longest, line.size());
        const int rows = static_cast<int>(c.card.size());
        const int cs = std::max(1, std::min(outW / (static_cast<int>(longest) * 8 + 16), outH / (rows * 10 + 12)));
        int w = 0;
        for (const std::string& line : c.card) w = std::max(w, OverlayDrawing::textWidth(line, cs));
        const int ch = 10 * cs;
        const int h = static_cast<int>(c.card.size()) * ch + 4 * cs + 8 * cs;
        const int x = (outW - w) / 2, y = std::max(0, (outH - h) / 2);
        out.box(x - 6 * cs, y - 4 * cs, w + 12 * cs, h + 8 * cs, MarkerColour{8, 16, 32, 235});
        int ly = y;
        for (size_t i = 0; i < c.card.size(); ++i) {
            out.text(x, ly, cs, c.card[i], i == 0 ? green : white);
            ly += ch + (i == 0 ? 4 * cs : 0);
        }
    }

    // Notices last, over everything, low in the view where the game writes none.
    if (!c.notices.empty()) {
        std::vector<std::string> lines;
        for (const std::string& n : c.notices)
            for (std::string& line : wrapped(n, view.w - 4 * m, s)) lines.push_back(std::move(line));
        int y = std::max(view.y + m, atRow(128) - static_cast<int>(lines.size() - 1) * (lineH + 2 * s));
        for (const std::string& line : lines) y += label(out, view.x + view.w / 2, y, s, line, pale) + s;
    }
}
