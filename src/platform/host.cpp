/*
 * Keeps the installed Host and runs the game under it. Platform services reach the frontend
 * through host(), and an end of the program travels as an exception from endProgram up to
 * runProgram, which turns it into a return value.
 */
#include "platform/host.h"

namespace {
Host* installedHost = nullptr;

// Used before a frontend installs itself: a clock at midnight, no waiting possible.
struct NullHost : Host {
    float clockSeconds() override { return 0.0f; }
    void waitInput() override { endProgram(ExitKind::scriptEnd); }
};
NullHost nullHost;
}  // namespace

int64_t framesStarted = 0;
int64_t rendersDone = 0;

const char* exitKindName(ExitKind kind) {
    switch (kind) {
    case ExitKind::esc: return "esc";
    case ExitKind::endScreenEsc: return "end-screen-esc";
    case ExitKind::noMouse: return "no-mouse";
    case ExitKind::frames: return "frames";
    case ExitKind::scriptEnd: return "script-end";
    case ExitKind::windowClosed: return "window-closed";
    case ExitKind::interrupted: return "interrupted";
    }
    return "unknown";
}

void setHost(Host* h) { installedHost = h; }

Host& host() { return installedHost ? *installedHost : nullHost; }

void endProgram(ExitKind kind) {
    // The host hears of the end before the throw, while it is still installed.
    host().ending(kind);
    throw ProgramEnded{kind};
}

ExitKind runProgram(Host& h, void (*entry)()) {
    Host* previous = installedHost;
    setHost(&h);
    framesStarted = 0;
    rendersDone = 0;
    // Stands when entry returns by itself instead of ending through endProgram.
    ExitKind kind = ExitKind::scriptEnd;
    try {
        entry();
    } catch (const ProgramEnded& ended) {
        kind = ended.kind;
    }
    setHost(previous);
    return kind;
}

void beginFrame() {
    // The host gets the number before it is raised, so the first frame is 0.
    host().frameStart(framesStarted);
    ++framesStarted;
}

void frameBoundary() {
    ++rendersDone;
    host().present();
}
