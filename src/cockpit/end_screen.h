#pragma once

// Returns only when a new game is to start; Esc ends the program inside it.
void endOfGame();
