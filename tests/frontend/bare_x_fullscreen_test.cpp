// Full screen on an X server where no window manager runs (nobody answers a full-screen
// request there): by the window's real place and size as the server has them, and by
// what the screen shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../support/program_run.h"

// Only where the tests have Xlib (X11 systems): the private server is a POSIX process.
#ifdef CAVEFLYER_TEST_X11
#include "../support/process_watch.h"
#include "../support/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

#ifdef CAVEFLYER_TEST_X11

struct Place {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& p) {
    return out << p.w << "x" << p.h << "+" << p.x << "+" << p.y;
}

// The game's window among the root window's children, as xwininfo finds it.
Window findWindow(Display* d, Window w) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool ours = std::strcmp(name, "caveflyer") == 0;
        XFree(name);
        if (ours) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) found = findWindow(d, children[i]);
        if (children) XFree(children);
    }
    return found;
}

// Its outer place on the screen, border included; empty while there is no window.
Place placeOf(Display* d) {
    const Window w = findWindow(d, DefaultRootWindow(d));
    XWindowAttributes a;
    if (!w || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return {};
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, a.root, 0, 0, &x, &y, &child);
    return {x - a.border_width, y - a.border_width, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

// The part of the rectangle the root window's picture shows in a colour other than black.
double litPart(Display* d, int x0, int y0, int w, int h) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x0, y0, w, h, AllPlanes, ZPixmap);
    if (!image) return -1;
    int lit = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) lit += (XGetPixel(image, x, y) & 0xffffff) != 0;
    XDestroyImage(image);
    return static_cast<double>(lit) / (w * h);
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

class BareXFullScreen : public testrun::ProgramTest {
protected:
    BareXFullScreen() : ProgramTest("barex") { how.timeLimit = 180; }
};

// Started full screen, Alt+Enter out to the window it was made as, and Alt+Enter back:
// the window covers the whole 1280 x 1024 screen, borderless at +0+0, and gets its own
// place and size back in between. A screenshot of the screen shows the picture where the
// window alone would leave the bare (black) root window.
TEST_F(BareXFullScreen, FillsTheScreenAndGivesTheOldPlaceBack) {
    if (!testrun::onPath("Xvfb")) GTEST_SKIP() << "no Xvfb here";
    testrun::Xvfb server;
    server.screen = "1280x1024x24";
    ASSERT_TRUE(server.start());
    Display* d = XOpenDisplay(server.display.c_str());
    ASSERT_NE(d, nullptr);
    XSetErrorHandler(ignoreErrors);
    // 15 frames a second: each state lasts four seconds, long enough to be seen.
    std::ofstream(dir / "events.txt") << "at 0 focus\nat 60 key Return alt\nat 120 key Return alt\nat 180 key Escape\n";
    const Place full{0, 0, 1280, 1024}, windowed{160, 152, 960, 720};  // --scale 3, centred
    struct Step {
        Place place;
        bool coversLeft;  // the picture shows left of where the window would be
    };
    const Step steps[] = {{full, true}, {windowed, false}, {full, true}};
    Place seen[3];
    double left[3] = {-1, -1, -1};
    const testrun::Outcome r = run(
        {"--fps", "15", "--scale", "3", "--fullscreen", "--no-settings"},
        {{"DISPLAY", server.display},
         {"SDL_VIDEODRIVER", "x11"},
         {"ASAN_OPTIONS", "detect_leaks=0"},  // the window system's libraries keep memory to the end
         {"CAVEFLYER_TEST_EVENTS", (dir / "events.txt").string()}},
        [&](pid_t) {
            for (int i = 0; i < 3; ++i) {
                testrun::waitFor([&] { return (seen[i] = placeOf(d)) == steps[i].place; });
                if (seen[i] == steps[i].place) {
                    // The picture is drawn a frame after the move: wait for it, as a player would.
                    testrun::waitFor([&] { return (left[i] = litPart(d, 40, 300, 100, 400)) > 0.5 || !steps[i].coversLeft; });
                    left[i] = litPart(d, 40, 300, 100, 400);
                }
            }
        });
    XCloseDisplay(d);
    ASSERT_EQ(r.status, 0) << r.err;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i], steps[i].place) << "step " << i;
        if (steps[i].coversLeft) EXPECT_GT(left[i], 0.5) << "step " << i;
        else EXPECT_EQ(left[i], 0.0) << "step " << i;
    }
}

// A scale too large for the screen: the window opens at the largest that fits, whole on
// the 800 x 600 screen, and the player is told why.
TEST_F(BareXFullScreen, AScaleTooLargeForTheScreenIsCutToFitWithAWarning) {
    if (!testrun::onPath("Xvfb")) GTEST_SKIP() << "no Xvfb here";
    testrun::Xvfb server;
    server.screen = "800x600x24";
    ASSERT_TRUE(server.start());
    Display* d = XOpenDisplay(server.display.c_str());
    ASSERT_NE(d, nullptr);
    XSetErrorHandler(ignoreErrors);
    std::ofstream(dir / "events.txt") << "at 0 focus\nat 30 key Escape\n";
    Place seen;
    const testrun::Outcome r = run({"--fps", "15", "--scale", "5", "--no-settings"},
                                   {{"DISPLAY", server.display},
                                    {"SDL_VIDEODRIVER", "x11"},
                                    {"ASAN_OPTIONS", "detect_leaks=0"},
                                    {"CAVEFLYER_TEST_EVENTS", (dir / "events.txt").string()}},
                                   [&](pid_t) { testrun::waitFor([&] { return (seen = placeOf(d)).w > 0; }); });
    XCloseDisplay(d);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(seen, (Place{80, 60, 640, 480})) << "--scale 2, centred";
    EXPECT_EQ(r.err, "caveflyer: a scale of 5 (1600x1200) does not fit the desktop (800x600); using 2 (640x480)\n");
}

#endif

}  // namespace
