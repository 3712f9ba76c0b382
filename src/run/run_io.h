// What every frontend does around a run: before the game starts, read the replay script
// and probe every output; after it ends, write the outputs.
#pragma once
#include <optional>
#include <string>

#include "platform/host.h"
#include "run/high_res_view.h"
#include "run/options.h"
#include "formats/script.h"

// Reads the replay script and probes every output before the game starts (and before any
// window opens).
struct FrontendInputs {
    std::optional<ScriptFeed> replay;
    std::string error;  // empty when all is well
    int status = 0;     // the exit status for `error`: 2 a bad script, 1 an output
};
FrontendInputs loadFrontendInputs(const Options& options);

// Writes the recording and the dumps the options ask for, each complete or not at all;
// returns the exit status (1 when one could not be written). `view`: what the player saw
// at --view-scale K > 1 (null at 1).
int writeRunOutputs(const Options& options, ExitKind kind, const std::string& recording, HighResView* view);
