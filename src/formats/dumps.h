// The JSON documents a run leaves behind: the game's variables and its built world.
#pragma once
#include <string>
#include <vector>

#include "platform/host.h"

// Every shared game variable under its own name, the per-frame inputs, the targets, the
// view-offset tables, the colour table, the frame and render counters and how the run ended.
std::string stateJson(ExitKind kind);
// The state dump's numbers, for a frontend that hands the state on by name: each single
// number under its dump name ("posX", ..., "frames", "renders"), each part of a point or
// record as name.part ("playerBlip.x", "lastSample.floorHeight"), each part of the targets
// with a value a slot ("targets.dx", 11 values), in the dump's order. Text and the tables
// of numbers stay in the dump.
struct StateNumber {
    std::string name;
    int count;  // values: 1, or a slot's each
};
const std::vector<StateNumber>& stateNumberNames();
// Values in all, over every name.
size_t stateNumberValues();
// The numbers as they stand now, stateNumberValues() of them.
void readStateNumbers(double* out);
// The lookup tables, both tile-map layers and the five height and colour maps.
std::string worldJson();
