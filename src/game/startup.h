#pragma once

// Start-up in its fixed order, then the main loop; the program ends inside it.
void startUp();
// The start-up steps up to (not including) the main loop.
void prepareGame();
