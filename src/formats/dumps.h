// The JSON documents a run leaves behind: the game's variables and its built world.
#pragma once
#include <string>

#include "platform/host.h"

// Every shared game variable under its own name, the per-frame inputs, the targets, the
// view-offset tables, the colour table, the frame and render counters and how the run ended.
std::string stateJson(ExitKind kind);
// The lookup tables, both tile-map layers and the five height and colour maps.
std::string worldJson();
