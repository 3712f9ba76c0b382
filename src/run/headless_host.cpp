/*
 * Feeds a script to the game in place of a player. frameStart first decides whether the run is
 * over, then hands every event due by that frame to the keyboard and pointer. Events pass from the
 * feed through pending_, which keeps them in script order, so waitInput can take a key from its
 * middle.
 */
#include "run/headless_host.h"

#include <algorithm>
#include <cstdio>

#include "game/startup.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "system/stop_signals.h"

HeadlessHost::HeadlessHost(ScriptFeed feed, std::optional<int64_t> frameLimit, std::optional<double> seed, bool mouse)
    : feed_(std::move(feed.events)),
      frameLimit_(frameLimit),
      lastEventFrame_(feed.lastFrame),
      seed_(seed ? seed : feed.seed),
      mouse_(mouse) {}

bool HeadlessHost::readAhead() {
    ScriptEvent event;
    if (!feed_ || !feed_->next(event)) return false;
    pending_.push_back(std::move(event));
    return true;
}

// The remainder is taken on whole renders, before the division: render 45 gives 1.5, render
// 2592000 gives 0 again.
float HeadlessHost::clockSeconds() {
    constexpr int64_t ticksPerDay = 86400 * 30;
    return static_cast<float>(static_cast<double>(rendersDone % ticksPerDay) / 30.0);
}

void HeadlessHost::deliver(const ScriptEvent& event) {
    switch (event.kind) {
    case ScriptEvent::Kind::mouse: pointerMoveTo(event.x, event.y); break;
    case ScriptEvent::Kind::buttons: pointerSetButtons(event.buttons); break;
    case ScriptEvent::Kind::keys:
        for (const std::string& key : event.keys) keyboardPush(key);
        break;
    }
}

void HeadlessHost::frameStart(int64_t frame) {
    endIfDue(frame);
    deliverDue(frame);
}

void HeadlessHost::endIfDue(int64_t frame) {
    if (stopSignal() != 0) endProgram(ExitKind::interrupted);
    // A limit of N plays frames 0 to N-1, and then the script's last frame no longer counts.
    if (frameLimit_) {
        if (frame >= *frameLimit_) endProgram(ExitKind::frames);
    } else if (frame > lastEventFrame_) {
        endProgram(ExitKind::scriptEnd);
    }
}

void HeadlessHost::deliverDue(int64_t frame) {
    // The pending events are in file order: the first one of a later frame ends the frame's.
    for (;;) {
        if (pending_.empty() && !readAhead()) break;
        if (pending_.front().frame > frame) break;
        deliver(pending_.front());
        pending_.pop_front();
    }
}

void HeadlessHost::queue(ScriptEvent event) {
    // Draining the feed first keeps the new event behind the script's own.
    while (readAhead()) {
    }  // after every event of the script
    lastEventFrame_ = std::max(lastEventFrame_, event.frame);
    pending_.push_back(std::move(event));
}

void HeadlessHost::waitInput() {
    // Pointer events passed over stay queued, and deliverDue still delivers them at their frames.
    for (size_t at = 0;; ++at) {
        if (at == pending_.size() && !readAhead()) break;
        if (pending_[at].kind == ScriptEvent::Kind::keys) {
            deliver(pending_[at]);
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(at));
            return;
        }
    }
    endProgram(ExitKind::scriptEnd);
}
