/*
 * Applies one key press to the game's state.
 */
#pragma once
#include <string>

void handleKey(const std::string& key);
