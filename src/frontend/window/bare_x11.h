// Full screen where no window manager runs. A full-screen request is a message to the
// window manager; on a bare X server nobody answers it, so the window places itself over
// the screen and back. Kept apart from window.cpp: Xlib's headers name a type Display, as
// the live core does.
#pragma once

struct SDL_Window;

// Whether `window` is on an X server with no window manager running (the root window has
// no _NET_SUPPORTING_WM_CHECK). False off X11.
bool withoutWindowManager(SDL_Window* window);

// Where a window is, in root-window pixels: its outer corner and its size.
struct WindowPlace {
    int x = 0, y = 0, w = 0, h = 0;
};

// The window's place as the X server has it now; false off X11.
bool windowPlace(SDL_Window* window, WindowPlace& place);

// Moves and sizes `window` to `place` and puts it on top, and waits until the server has
// done it; false off X11. Only for a bare server: a window manager would fight it.
bool placeWindow(SDL_Window* window, const WindowPlace& place);
