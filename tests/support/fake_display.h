// A window session in-process: the real game under the window frontend's host on a fake
// display (scripted window-system events, a virtual clock), and the headless replay of
// what it recorded.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/dumps.h"
#include "formats/script.h"
#include "frontend/live/frontend_host.h"
#include "game/startup.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "run/headless_host.h"

namespace fakewindow {

inline InputEvent event(InputEvent::Kind kind) {
    InputEvent e;
    e.kind = kind;
    return e;
}
inline InputEvent focus() { return event(InputEvent::Kind::focusGained); }
inline InputEvent motion(int dx, int dy) {
    InputEvent e = event(InputEvent::Kind::motion);
    e.dx = dx;
    e.dy = dy;
    return e;
}
inline InputEvent button(bool down, int bit) {
    InputEvent e = event(down ? InputEvent::Kind::buttonDown : InputEvent::Kind::buttonUp);
    e.button = bit;
    return e;
}
inline InputEvent key(int32_t code, uint16_t mods = 0) {
    InputEvent e = event(InputEvent::Kind::keyDown);
    e.keycode = code;
    e.modifiers = mods;
    return e;
}
inline InputEvent text(const char* s) {
    InputEvent e = event(InputEvent::Kind::text);
    e.text = s;
    return e;
}
inline InputEvent quit() { return event(InputEvent::Kind::quit); }
inline InputEvent keyUp(int32_t code) {
    InputEvent e = event(InputEvent::Kind::keyUp);
    e.keycode = code;
    return e;
}

// Window-system events at the start of chosen frames (and, as a person's would, in the
// middle of chosen renders), a clock that only moves when the frontend sleeps.
struct FakeDisplay : Display {
    std::map<int64_t, std::vector<InputEvent>> atFrame;  // like the test hook
    std::map<int64_t, std::vector<InputEvent>> atShow;   // after the n-th picture, from 1
    std::deque<InputEvent> queue;
    int64_t shows = 0, clock = 0, sleeps = 0, waited = 0;
    int injections = 0, timeouts = 0;
    float wall = 7.0f;  // the game's clock: the seed it offers is 7
    std::vector<bool> captures;
    int fullscreenToggles = 0;

    void show(const Picture&) override {
        ++shows;
        wall += 1.0f / 30.0f;
        if (auto it = atShow.find(shows); it != atShow.end())
            queue.insert(queue.end(), it->second.begin(), it->second.end());
    }
    bool poll(InputEvent& e) override {
        if (queue.empty()) return false;
        e = queue.front();
        queue.pop_front();
        return true;
    }
    bool wait(InputEvent& e, int timeoutMs) override {
        if (poll(e)) return true;
        clock += int64_t{timeoutMs} * 1000000;
        waited += int64_t{timeoutMs} * 1000000;
        // A wait nobody answers would hang the test: close the window instead.
        if (++timeouts > 3) {
            ADD_FAILURE() << "the game waited for a key the test did not give";
            e = quit();
            return true;
        }
        return false;
    }
    void setCapture(bool on) override { captures.push_back(on); }
    void toggleFullscreen() override { ++fullscreenToggles; }
    void frameStarting(int64_t frame) override {
        while (!atFrame.empty() && atFrame.begin()->first <= frame) {
            queue.insert(queue.end(), atFrame.begin()->second.begin(), atFrame.begin()->second.end());
            atFrame.erase(atFrame.begin());
        }
    }
    bool injectNext() override {
        if (atFrame.empty()) return false;
        ++injections;
        frameStarting(atFrame.begin()->first);
        return true;
    }
    int64_t now() override { return clock; }
    void sleepUntil(int64_t when) override {
        ++sleeps;
        clock = std::max(clock, when);
    }
    float clockSeconds() override { return wall; }
};

struct Outcome {
    ExitKind kind;
    std::string state;      // the state dump
    std::string recording;  // what --record would write
};

inline Outcome runWindowed(FakeDisplay& display, const Options& options, std::optional<Script> replay = std::nullopt,
                    const std::string& streamPath = "") {
    pointerInstall(!options.noMouse);
    keyboardClear();
    std::optional<ScriptFeed> feed;
    if (replay) feed = feedOf(std::move(*replay));
    FrontendHost frontend(display, options, std::move(feed));
    if (!streamPath.empty()) {
        EXPECT_EQ(frontend.recorder().streamTo(streamPath), "");
    }
    const ExitKind kind = runLive(frontend);
    frontend.recorder().finish(framesStarted, kind);
    return {kind, stateJson(kind), frontend.recorder().text()};
}

inline Script parsed(const std::string& text) {
    ParsedScript p = parseScript(text, "recorded");
    EXPECT_EQ(p.error, "") << text;
    return p.script;
}

inline Outcome runHeadless(const std::string& recording, bool mouse = true) {
    pointerInstall(mouse);
    keyboardClear();
    HeadlessHost headless(parsed(recording), std::nullopt, std::nullopt, mouse);
    const ExitKind kind = runProgram(headless, startUp);
    return {kind, stateJson(kind), ""};
}

// The state without what depends on the real clock (and, if asked, without the exit kind).
inline std::string comparable(const std::string& state, bool withExit = true) {
    std::istringstream in(state);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.find("\"framesPerSecond\"") != std::string::npos || line.find("\"fpsClock\"") != std::string::npos)
            continue;
        if (!withExit && line.find("\"exit\"") != std::string::npos) continue;
        out += line + "\n";
    }
    return out;
}

}  // namespace fakewindow
