/*
 * Runs one game session from scripted input, from loading the inputs to writing the outputs, and
 * turns the outcome into an exit status.
 */
#include "frontend/headless/headless.h"

#include <cstdio>

#include "game/startup.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "run/run_io.h"
#include "system/stop_signals.h"

int runHeadless(const Options& options) {
    FrontendInputs inputs = loadFrontendInputs(options);
    if (!inputs.error.empty()) {
        std::fprintf(stderr, "caveflyer: %s\n", inputs.error.c_str());
        return inputs.status;
    }
    // Without a replay the feed has no seed, no events and a lastFrame of -1.
    ScriptFeed script = inputs.replay ? std::move(*inputs.replay) : feedOf(Script{});

    pointerInstall(!options.noMouse);
    keyboardClear();
    HeadlessHost headless(std::move(script), options.frames, options.seed, !options.noMouse);
    headless.showView(options.viewScale);
    catchStopSignals();
    const ExitKind kind = runProgram(headless, startUp);
    std::fflush(stdout);
    const int status = writeRunOutputs(options, kind, "", headless.view());
    // A failure to write the outputs outranks the interruption: stopStatus() is returned only when
    // status is 0.
    return status == 0 && kind == ExitKind::interrupted ? stopStatus() : status;
}
