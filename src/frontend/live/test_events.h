// Window-system events for automated tests of the window (CAVEFLYER_TEST_EVENTS=FILE):
// the window pushes them into its own event queue as if a person had made them, at the
// start of frame N; when the game waits for a key, the next frame's events come at once.
//
//   at N focus | blur | quit
//   at N motion DX DY            relative mouse motion in window pixels
//   at N press left|right|middle at N release left|right|middle
//   at N pad attach | detach     a virtual game controller plugged in or pulled out
//   at N pad axis AXIS VALUE     leftx, lefty (-32768 .. 32767), lefttrigger, righttrigger
//                                (0 .. 32767)
//   at N pad press BUTTON        at N pad release BUTTON  (a, b, x, y, back, guide, start,
//                                leftstick, rightstick, leftshoulder, rightshoulder, dpup,
//                                dpdown, dpleft, dpright)
//   at N key NAME [ctrl] [alt] [shift] [num] [repeat]   a key press; NAME as the window
//                                system names keys, '_' for a blank ("Return", "F12",
//                                "Keypad_8"); repeat: the system's repeat of a held key
//   at N keyup NAME [ctrl] [alt] [shift] [num]          the key let go
// While the game is held (paused, rewinding) or waits for a key, no frame passes: the
// next frame's events come at once, and in a rewind each frame's events a step apart.
//   at N text TEXT               typed text (the rest of the line)
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/live/live_input.h"

struct TestEvent {
    enum class Kind { focus, blur, quit, motion, press, release, key, keyUp, text, padAttach, padDetach, padAxis, padPress, padRelease };
    int64_t frame = 0;
    Kind kind = Kind::quit;
    int dx = 0, dy = 0;
    int button = 0;          // press, release: 1 left, 2 right, 4 middle
    PadAxis axis = PadAxis::leftX;       // padAxis
    int value = 0;                       // padAxis
    PadButton padButton = PadButton::a;  // padPress, padRelease
    std::string name;        // key: with blanks for '_'
    uint16_t modifiers = 0;  // key, keyUp: keymod bits
    bool repeat = false;     // key
    std::string text;        // text
};

struct ParsedTestEvents {
    std::vector<TestEvent> events;  // frames never decreasing
    std::string error;              // "line N: message", empty on success
};

ParsedTestEvents parseTestEvents(std::string_view text);
