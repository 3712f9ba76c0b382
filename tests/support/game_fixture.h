// Runs the real game in-process for tests: a host with a virtual clock, a fixed seed,
// keys to answer waits, and a way to stop where the test wants.
#pragma once
#include <deque>
#include <string>

#include "game/startup.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"

struct TestHost : Host {
    double seed = 1.0;
    bool mouse = true;
    float clock = 0.0f;
    std::deque<std::string> waitAnswers;  // typed, one per wait, when the game waits
    int waits = 0;

    // A test's host lives on its stack: never leave it installed behind the test.
    ~TestHost() override {
        if (&host() == this) setHost(nullptr);
    }

    bool mousePresent() override { return mouse; }
    double seedValue(double) override { return seed; }
    float clockSeconds() override { return clock; }
    void present() override { clock += 1.0f / 30.0f; }
    void waitInput() override {
        ++waits;
        if (waitAnswers.empty()) endProgram(ExitKind::scriptEnd);
        keyboardPush(waitAnswers.front());
        waitAnswers.pop_front();
    }
};

// Installs `h` and runs start-up (everything before the main loop) with its seed.
// Returns false if the program ended during start-up.
inline bool startGame(TestHost& h) {
    setHost(&h);
    keyboardClear();
    pointerInstall(h.mouse);
    try {
        prepareGame();
    } catch (const ProgramEnded&) {
        return false;
    }
    return true;
}

// Runs `f` inside the installed host; returns the exit kind if the program ended in it.
template <typename F>
bool endsProgram(F&& f, ExitKind* kind = nullptr) {
    try {
        f();
    } catch (const ProgramEnded& e) {
        if (kind) *kind = e.kind;
        return true;
    }
    return false;
}
