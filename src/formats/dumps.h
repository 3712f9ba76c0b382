// The JSON documents a run leaves behind: the game's variables and its built world.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"

// Every shared game variable under its own name, the per-frame inputs, the targets, the
// view-offset tables, the colour table, the frame and render counters and how the run ended.
std::string stateJson(ExitKind kind);
// The state dump's variables that are single numbers, under the dump's names and in its
// order ("posX", "heading", ..., "frames", "renders"), with their values now: for a
// frontend that hands the state on by name.
std::vector<std::pair<std::string_view, double>> stateNumbers();
// The lookup tables, both tile-map layers and the five height and colour maps.
std::string worldJson();
