/*
 * Runs one body of code on a separately mapped stack and switches between it and the caller with
 * ucontext. start builds a fresh context that enters trampoline, which calls the body; suspend and
 * resume then swap the same two saved contexts, each swap saving the side it leaves. resume does
 * nothing unless a body has started and not yet finished.
 */
#include "frontend/python/game_stack.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

struct GameStack::Contexts {
    ucontext_t caller, game;
};

namespace {
// The deepest the game goes is start-up's map building: well inside this, with a guard
// page below it so an overflow faults instead of writing over the heap.
constexpr size_t gameStackBytes = 1 << 20;
}

GameStack::GameStack() : contexts_(std::make_unique<Contexts>()), stackBytes_(gameStackBytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* region = mmap(nullptr, stackBytes_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) throw std::bad_alloc();
    mprotect(region, page, PROT_NONE);
    stack_ = region;
}

GameStack::~GameStack() {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    munmap(stack_, stackBytes_ + page);
}

void GameStack::trampoline(unsigned low, unsigned high) {
    // makecontext hands over int-sized arguments, so the pointer arrives in halves: high 0x7f12
    // and low 0x34567890 make 0x7f1234567890.
    auto* self = reinterpret_cast<GameStack*>((static_cast<uintptr_t>(high) << 32) | low);
    self->body_();
    // Set before the last switch, so that running() is already false when the caller gets control
    // back.
    self->finished_ = true;
    swapcontext(&self->contexts_->game, &self->contexts_->caller);
    std::abort();  // a finished body is never resumed
}

void GameStack::start(std::function<void()> body) {
    body_ = std::move(body);
    started_ = true;
    finished_ = false;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    getcontext(&contexts_->game);
    // Skips the guard page, which is the lowest because the stack grows downwards.
    contexts_->game.uc_stack.ss_sp = static_cast<char*>(stack_) + page;
    contexts_->game.uc_stack.ss_size = stackBytes_;
    contexts_->game.uc_link = nullptr;
    const auto address = reinterpret_cast<uintptr_t>(this);
    makecontext(&contexts_->game, reinterpret_cast<void (*)()>(trampoline), 2, static_cast<unsigned>(address),
                static_cast<unsigned>(address >> 32));
    swapcontext(&contexts_->caller, &contexts_->game);
}

void GameStack::resume() {
    if (running()) swapcontext(&contexts_->caller, &contexts_->game);
}

void GameStack::suspend() { swapcontext(&contexts_->game, &contexts_->caller); }
