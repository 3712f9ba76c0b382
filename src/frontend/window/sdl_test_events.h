// The test driver's events (frontend/live/test_driver.h) as SDL's own: each pushed into
// SDL's event queue as the window system would have put it there, and the test pad as one
// of SDL's virtual joysticks, so the window reads them through its ordinary paths.
#pragma once
#include <SDL.h>

#include <string>
#include <vector>

#include "frontend/live/test_events.h"

class SdlTestEvents {
public:
    // Takes the events the driver hands out by index (`events` outlives this), with their
    // key names looked up once. False, with `error` set, for a key name SDL does not know.
    bool start(const std::vector<TestEvent>& events, std::string& error);
    // Whether the test pad may be plugged in (the game controller subsystem is up).
    void allowPad(bool on) { pads_ = on; }
    // Event `index` of the driver's, for `window`.
    void push(size_t index, SDL_Window* window);
    // Pulls the test pad out, before SDL shuts down.
    void stop();

private:
    void pushPad(const TestEvent& t);

    const std::vector<TestEvent>* events_ = nullptr;
    std::vector<SDL_Keycode> keys_;    // beside the events: the resolved key names
    bool pads_ = false;
    SDL_Joystick* virtualPad_ = nullptr;  // the test pad, while attached
};
