// The game's variables for an agent, under the names the state dump gives them: the
// dump's single numbers (from the game's list of its variables), then its points and
// records as name.part (its text, its tables and the colour table stay in the dump), each
// a name and a count of values, read into one row of doubles.
#pragma once
#include <string>
#include <vector>

struct GameVariable {
    std::string name;  // as in --dump-state; a point's or a record's parts follow as name.part
    int count;         // values: 1, or a list's length (targets: one record each)
};

const std::vector<GameVariable>& gameVariables();
// Values in all, over every variable.
size_t gameVariableValues();
// The variables as they stand, gameVariableValues() of them.
void readGameVariables(double* out);
