/*
 * Runs the game without a window, feeding it scripted input and a clock driven by rendered frames,
 * so timing does not depend on the machine. The script is read and the output paths are checked
 * before the game starts; the dumps are made from the state it leaves behind.
 */
#include "host/headless.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "game/startup.h"
#include "host/dumps.h"
#include "host/output_file.h"
#include "host/png.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"

HeadlessHost::HeadlessHost(Script script, std::optional<int64_t> frameLimit, std::optional<double> seed, bool mouse)
    : pending_(script.events.begin(), script.events.end()),
      frameLimit_(frameLimit),
      seed_(seed ? seed : script.seed),
      mouse_(mouse) {
    // Takes the last event as the latest, so events must be in frame order. They were copied into
    // pending_, so script.events is still intact here.
    if (!script.events.empty()) lastEventFrame_ = script.events.back().frame;
}

float HeadlessHost::clockSeconds() {
    constexpr int64_t ticksPerDay = 86400 * 30;
    // Thirty renders make one second, so 45 give 1.5. The count wraps after 2592000 renders, back
    // to 0 as at midnight.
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
    // With a limit of 100, frame 100 ends the run before its input is delivered. A limit also
    // replaces the end-of-script test, so the game may run on after the last event.
    if (frameLimit_) {
        if (frame >= *frameLimit_) endProgram(ExitKind::frames);
    } else if (frame > lastEventFrame_) {
        endProgram(ExitKind::scriptEnd);
    }
    // Comparing with <= also delivers events whose frame number has already passed.
    while (!pending_.empty() && pending_.front().frame <= frame) {
        deliver(pending_.front());
        pending_.pop_front();
    }
}

// Stands in for a blocking wait: it takes the next key event early, whatever its frame, and leaves
// earlier mouse events queued. With no key events left the wait could never finish, so the run
// ends.
void HeadlessHost::waitInput() {
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->kind == ScriptEvent::Kind::keys) {
            deliver(*it);
            // Erased so that frameStart does not deliver it again; the erase invalidates the
            // iterator, hence the return at once.
            pending_.erase(it);
            return;
        }
    endProgram(ExitKind::scriptEnd);
}

namespace {

bool readWholeFile(const std::string& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Tests the input stream, not the buffer: an empty file sets only the buffer's fail bit and
    // counts as empty text.
    if (in.bad()) {
        error = path + ": cannot read";
        return false;
    }
    text = buffer.str();
    return true;
}

}  // namespace

// Returns 2 when the script cannot be read or parsed, 1 when an output cannot be written,
// otherwise 0.
int runHeadless(const Options& options) {
    Script script;
    if (!options.scriptPath.empty()) {
        std::string text, error;
        if (!readWholeFile(options.scriptPath, text, error)) {
            std::fprintf(stderr, "caveflyer: %s\n", error.c_str());
            return 2;
        }
        ParsedScript parsed = parseScript(text, options.scriptPath);
        if (!parsed.error.empty()) {
            std::fprintf(stderr, "caveflyer: %s\n", parsed.error.c_str());
            return 2;
        }
        script = std::move(parsed.script);
    }

    struct Output {
        // Refers to the string inside options, which must outlive the table.
        const std::string& path;
        std::string (*make)(ExitKind);
    };
    const Output outputs[] = {
        {options.dumpStatePath, [](ExitKind kind) { return stateJson(kind); }},
        {options.dumpWorldPath, [](ExitKind) { return worldJson(); }},
        {options.screenshotPath, [](ExitKind) { return screenPng(); }},
    };
    // Checked up front, so a bad path is reported before a long run rather than after it.
    for (const Output& out : outputs)
        if (!out.path.empty())
            if (std::string error = checkWritable(out.path); !error.empty()) {
                std::fprintf(stderr, "caveflyer: %s\n", error.c_str());
                return 1;
            }

    // Must come before the run, because start-up ends at once when it finds no mouse.
    pointerInstall(!options.noMouse);
    keyboardClear();
    HeadlessHost headless(std::move(script), options.frames, options.seed, !options.noMouse);
    const ExitKind kind = runProgram(headless, startUp);
    std::fflush(stdout);

    int status = 0;
    for (const Output& out : outputs)
        if (!out.path.empty())
            if (std::string error = writeFileAtomically(out.path, out.make(kind)); !error.empty()) {
                std::fprintf(stderr, "caveflyer: %s\n", error.c_str());
                // A failed write sets the status but the remaining outputs are still tried.
                status = 1;
            }
    return status;
}
