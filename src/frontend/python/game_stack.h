// The game on a stack of its own. The game runs its own loop and calls the host when it
// wants input; a caller that wants to hand over one frame at a time resumes the stack and
// gets control back when the game suspends itself again.
//
// Built on the C library's context switch: Debian ships no coroutine library in the base
// system that this would justify, and a switch costs well under a microsecond here against
// tens of microseconds a frame (see docs/performance.md). A thread hand-off per frame costs
// a wake-up each way instead.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>

class GameStack {
public:
    GameStack();
    ~GameStack();
    GameStack(const GameStack&) = delete;
    GameStack& operator=(const GameStack&) = delete;

    // Starts `body` on the stack and runs it until it suspends or returns. Only when the
    // previous body has returned (or none has started). Exceptions must not leave `body`.
    void start(std::function<void()> body);
    // Runs the body on from where it suspended, until it suspends again or returns.
    void resume();
    // From inside the body: back to whoever started or resumed it.
    void suspend();
    bool running() const { return started_ && !finished_; }

private:
    static void trampoline(unsigned low, unsigned high);
    struct Contexts;
    std::unique_ptr<Contexts> contexts_;
    void* stack_ = nullptr;
    size_t stackBytes_;
    std::function<void()> body_;
    bool started_ = false;
    bool finished_ = false;
};
