/*
 * Turns scripted input into SDL input. start() resolves key names into a list parallel to the
 * events, and push() then sends one event by its index: window, quit, mouse, key and text events
 * are filled in by hand and queued, while pad events change a virtual joystick that SDL itself
 * reports on. start() must succeed before push(), and pad events do nothing until allowPad(true)
 * has been called and an attach has opened the joystick. stop() closes that joystick while SDL is
 * still running.
 */
#include "frontend/window/sdl_test_events.h"

#include <cstring>

#include "formats/number_text.h"

bool SdlTestEvents::start(const std::vector<TestEvent>& events, std::string& error) {
    events_ = &events;
    keys_.clear();
    for (const TestEvent& e : events) {
        SDL_Keycode key = SDLK_UNKNOWN;
        if (e.kind == TestEvent::Kind::key || e.kind == TestEvent::Kind::keyUp) {
            key = SDL_GetKeyFromName(e.name.c_str());
            if (key == SDLK_UNKNOWN) {
                error = "test events: unknown key name " + ::quoted(e.name);
                return false;
            }
        }
        // Events that are not keys get SDLK_UNKNOWN as a filler, so that keys_[i] stays beside
        // events[i].
        keys_.push_back(key);
    }
    return true;
}

void SdlTestEvents::stop() {
    if (virtualPad_) SDL_JoystickClose(virtualPad_);
    virtualPad_ = nullptr;
}

// index must lie within the list given to start(), as neither lookup checks it.
void SdlTestEvents::push(size_t index, SDL_Window* window) {
    const TestEvent& t = (*events_)[index];
    SDL_Event e;
    // Zeroing also leaves the mouse's which at 0, not SDL_TOUCH_MOUSEID, whose events the window's
    // decode() drops.
    std::memset(&e, 0, sizeof e);
    const Uint32 id = SDL_GetWindowID(window);
    switch (t.kind) {
    case TestEvent::Kind::focus:
    case TestEvent::Kind::blur:
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = t.kind == TestEvent::Kind::focus ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        break;
    case TestEvent::Kind::quit: e.type = SDL_QUIT; break;
    case TestEvent::Kind::motion:
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        e.motion.xrel = t.dx;
        e.motion.yrel = t.dy;
        break;
    case TestEvent::Kind::press:
    case TestEvent::Kind::release:
        e.type = t.kind == TestEvent::Kind::press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = id;
        e.button.button = t.button == 1 ? SDL_BUTTON_LEFT : t.button == 2 ? SDL_BUTTON_RIGHT : SDL_BUTTON_MIDDLE;
        e.button.state = t.kind == TestEvent::Kind::press ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        break;
    case TestEvent::Kind::key:
    case TestEvent::Kind::keyUp:
        e.type = t.kind == TestEvent::Kind::key ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = id;
        e.key.state = t.kind == TestEvent::Kind::key ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = t.repeat ? 1 : 0;
        e.key.keysym.sym = keys_[index];
        e.key.keysym.scancode = SDL_GetScancodeFromKey(keys_[index]);
        e.key.keysym.mod = t.modifiers;
        break;
    case TestEvent::Kind::text:
        // One text event holds up to 31 bytes.
        for (size_t at = 0; at < t.text.size(); at += 31) {
            SDL_Event text;
            std::memset(&text, 0, sizeof text);
            text.type = SDL_TEXTINPUT;
            text.text.windowID = id;
            const std::string part = t.text.substr(at, 31);
            // The extra byte is the terminating zero: a full part of 31 bytes takes 32. A text of
            // 70 bytes goes out as 31, 31 and 8.
            std::memcpy(text.text.text, part.c_str(), part.size() + 1);
            SDL_PushEvent(&text);
        }
        // The parts are already queued and e was never filled in, so the shared push below is
        // skipped.
        return;
    case TestEvent::Kind::padAttach:
    case TestEvent::Kind::padDetach:
    case TestEvent::Kind::padAxis:
    case TestEvent::Kind::padPress:
    case TestEvent::Kind::padRelease: pushPad(t); return;
    }
    SDL_PushEvent(&e);
}

// The hook's pad is one of SDL's virtual joysticks: what it does goes through SDL's own
// game controller path, hot-plug events included, as a real pad's would.
void SdlTestEvents::pushPad(const TestEvent& t) {
    if (!pads_) return;
    switch (t.kind) {
    case TestEvent::Kind::padAttach: {
        if (virtualPad_) return;
        SDL_VirtualJoystickDesc desc;
        std::memset(&desc, 0, sizeof desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        // One bit for each axis below the maximum: 6 axes give 63.
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = "caveflyer test pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        // If attaching or opening fails, virtualPad_ stays null and later pad events are ignored.
        if (index >= 0) virtualPad_ = SDL_JoystickOpen(index);
        break;
    }
    case TestEvent::Kind::padDetach:
        if (!virtualPad_) return;
        // Detaching takes a device index, which can shift as other joysticks come and go, so the
        // pad is found again by its instance ID.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == SDL_JoystickInstanceID(virtualPad_)) {
                SDL_JoystickClose(virtualPad_);
                virtualPad_ = nullptr;
                SDL_JoystickDetachVirtual(i);
                // Needed here: virtualPad_ is now null and the device indices may have changed.
                break;
            }
        break;
    case TestEvent::Kind::padAxis: {
        if (!virtualPad_) return;
        int axis = SDL_CONTROLLER_AXIS_LEFTX, value = t.value;
        switch (t.axis) {
        case PadAxis::leftX: axis = SDL_CONTROLLER_AXIS_LEFTX; break;
        case PadAxis::leftY: axis = SDL_CONTROLLER_AXIS_LEFTY; break;
        case PadAxis::leftTrigger: axis = SDL_CONTROLLER_AXIS_TRIGGERLEFT; break;
        case PadAxis::rightTrigger: axis = SDL_CONTROLLER_AXIS_TRIGGERRIGHT; break;
        }
        // A trigger's 0 .. 32767 is the whole of the raw axis to SDL's mapping.
        if (t.axis == PadAxis::leftTrigger || t.axis == PadAxis::rightTrigger) value = value * 2 - 32767;
        // Sticks pass through unchanged. For a trigger, 0 becomes -32767, 16384 becomes 1 and
        // 32767 stays 32767.
        SDL_JoystickSetVirtualAxis(virtualPad_, axis, static_cast<Sint16>(value));
        break;
    }
    case TestEvent::Kind::padPress:
    case TestEvent::Kind::padRelease:
        if (!virtualPad_) return;
        // The cast relies on PadButton following SDL's button order, which window.cpp asserts for
        // several buttons.
        SDL_JoystickSetVirtualButton(virtualPad_, static_cast<int>(t.padButton),
                                     t.kind == TestEvent::Kind::padPress ? SDL_PRESSED : SDL_RELEASED);
        break;
    default: break;
    }
    // The virtual pad's changes become events when SDL next looks at its joysticks.
    SDL_JoystickUpdate();
}
