#include "frontend/window/bare_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(CAVEFLYER_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool x11Of(SDL_Window* window, ::Display*& display, ::Window& xwindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return display != nullptr;
}

// The window a _NET_SUPPORTING_WM_CHECK property on `on` names; 0 when there is none.
::Window checkWindow(::Display* display, ::Window on, Atom check) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window named = 0;
    if (XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        named = *reinterpret_cast<::Window*>(data);
    if (data) XFree(data);
    return named;
}

}  // namespace

bool withoutWindowManager(SDL_Window* window) {
    ::Display* display = nullptr;
    ::Window xwindow = 0;
    if (!x11Of(window, display, xwindow)) return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return true;  // nobody ever named it on this server
    // Not followed to the window it names: asking about a window that is gone is an X
    // error, which here counts as losing the display.
    return checkWindow(display, DefaultRootWindow(display), check) == 0;
}

bool windowPlace(SDL_Window* window, WindowPlace& place) {
    ::Display* display = nullptr;
    ::Window xwindow = 0;
    if (!x11Of(window, display, xwindow)) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, xwindow, &a)) return false;
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display, xwindow, a.root, 0, 0, &x, &y, &child)) return false;
    place = {x - a.border_width, y - a.border_width, a.width, a.height};
    return true;
}

bool placeWindow(SDL_Window* window, const WindowPlace& place) {
    ::Display* display = nullptr;
    ::Window xwindow = 0;
    if (!x11Of(window, display, xwindow) || place.w <= 0 || place.h <= 0) return false;
    // No border, so the picture starts at the screen's first pixel.
    XSetWindowBorderWidth(display, xwindow, 0);
    XMoveResizeWindow(display, xwindow, place.x, place.y, static_cast<unsigned>(place.w),
                      static_cast<unsigned>(place.h));
    XRaiseWindow(display, xwindow);
    XSync(display, False);
    return true;
}

#else

bool withoutWindowManager(SDL_Window*) { return false; }
bool windowPlace(SDL_Window*, WindowPlace&) { return false; }
bool placeWindow(SDL_Window*, const WindowPlace&) { return false; }

#endif
