#include "run/headless_host.h"

#include <cstdio>

#include "game/startup.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "system/stop_signals.h"

HeadlessHost::HeadlessHost(Script script, std::optional<int64_t> frameLimit, std::optional<double> seed, bool mouse)
    : pending_(script.events.begin(), script.events.end()),
      frameLimit_(frameLimit),
      seed_(seed ? seed : script.seed),
      mouse_(mouse) {
    if (!script.events.empty()) lastEventFrame_ = script.events.back().frame;
}

float HeadlessHost::clockSeconds() {
    constexpr int64_t ticksPerDay = 86400 * 30;
    return static_cast<float>(static_cast<double>(renders_ % ticksPerDay) / 30.0);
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
    if (stopSignal() != 0) endProgram(ExitKind::interrupted);
    if (frameLimit_) {
        if (frame >= *frameLimit_) endProgram(ExitKind::frames);
    } else if (frame > lastEventFrame_) {
        endProgram(ExitKind::scriptEnd);
    }
    while (!pending_.empty() && pending_.front().frame <= frame) {
        deliver(pending_.front());
        pending_.pop_front();
    }
}

void HeadlessHost::waitInput() {
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->kind == ScriptEvent::Kind::keys) {
            deliver(*it);
            pending_.erase(it);
            return;
        }
    endProgram(ExitKind::scriptEnd);
}
