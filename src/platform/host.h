// The boundary between the game and whatever runs it (a window, the headless runner, a test).
// The game never sees a frontend: it calls the platform services, and the platform calls
// the one Host installed here.
#pragma once
#include <cstdint>
#include <string>

struct MouseState;

// How the program ended. Every end but `interrupted` (a stop signal) is an ordinary end
// (exit status 0).
enum class ExitKind { esc, endScreenEsc, noMouse, frames, scriptEnd, windowClosed, interrupted };
const char* exitKindName(ExitKind kind);

// Where a key the game took from the key buffer went.
enum class KeyUse { frame, answeredWait };

struct Host {
    virtual ~Host() = default;
    // Whether a pointer device answers the driver's reset.
    virtual bool mousePresent() { return true; }
    // The value seedRandom receives; the game offers its clock reading.
    virtual double seedValue(double clockReading) { return clockReading; }
    // Seconds since midnight.
    virtual float clockSeconds() = 0;
    // Start of main-loop frame `frame` (0, 1, ...): deliver input; may end the program.
    virtual void frameStart(int64_t frame) { (void)frame; }
    // Every render passes here first: show the frame buffer and colour table, pace.
    virtual void present() {}
    // The view renderer calls these first thing, before it reads any state, and last,
    // when it has painted (for a frontend that shows the view at a higher resolution).
    virtual void viewRenderStarts() {}
    virtual void viewRendered() {}
    // The game waits for a key (or a line) and none is waiting: deliver some input or end.
    virtual void waitInput() = 0;
    // Observers, for recording a session.
    virtual void mouseRead(const MouseState& state) { (void)state; }
    virtual void mousePositionSet(int x, int y) { (void)x; (void)y; }
    virtual void keyTaken(const std::string& key, KeyUse use) { (void)key; (void)use; }
    virtual void seedUsed(double seed) { (void)seed; }
    // Whether the text display at the end reaches a person at a terminal that shows
    // colour, so the credit line's colour codes are worth writing.
    virtual bool textShowsColour() { return false; }
    // The program is about to end (dumps, window teardown happen in the frontend after this).
    virtual void ending(ExitKind kind) { (void)kind; }
};

void setHost(Host* host);
Host& host();

// Thrown by endProgram and caught by runProgram only: it unwinds the game's nested
// sequences (the end-of-game screen can end the program from deep inside a frame).
struct ProgramEnded {
    ExitKind kind;
};
[[noreturn]] void endProgram(ExitKind kind);

// Runs `entry` (the game's start-up) under `h` until the program ends; returns how it ended.
ExitKind runProgram(Host& h, void (*entry)());

// Counters the frontends report: main-loop frames started and renders.
extern int64_t framesStarted;
extern int64_t rendersDone;
// Called by the main loop at the top of every frame, and by every render.
void beginFrame();
void frameBoundary();
