#pragma once

#include <string>

// The end-of-game box's three lines: how the game ended, then the invitation to go on.
void setEndLines(const std::string& outcome);

// Returns only when a new game is to start; Esc ends the program inside it.
void endOfGame();

// The three dimming passes over the box (rows 100..150, columns 70..240).
void dimEndBox();
