// Kept apart from window.cpp: Xlib's headers name a type Display, as the live core does.
#include "frontend/window/x11_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

namespace {
bool lost = false;
char reason[96] = "";

void note(const char* why) {
    if (lost) return;
    lost = true;
    std::strncpy(reason, why, sizeof reason - 1);
}
}  // namespace

#if defined(CAVEFLYER_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>

namespace {

// An X error such as BadDrawable or BadWindow: another program destroyed our window, or
// the server refused it. Xlib would print it and exit.
int onError(Display* display, XErrorEvent* error) {
    char text[64] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    note(text[0] ? text : "X error");
    return 0;
}

// The connection broke (the server went away, or killed us as a client).
int onIOError(Display*) {
    note("the display connection was lost");
    return 0;
}

// Returning instead of exiting leaves the connection dead: later calls do nothing.
void onIOErrorExit(Display*, void*) { note("the display connection was lost"); }

}  // namespace

void watchDisplay(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XSetErrorHandler(onError);
    XSetIOErrorHandler(onIOError);
    XSetIOErrorExitHandler(info.info.x11.display, onIOErrorExit, nullptr);
}

#else

void watchDisplay(SDL_Window*) {}

#endif

bool displayLost() { return lost; }

const char* displayLossReason() { return reason; }
