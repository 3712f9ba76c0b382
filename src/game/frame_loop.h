#pragma once

void mainLoop();
// One frame of the main loop, steps 1..11; returns whether this frame's key was Esc.
bool runFrame();
void measureFrameRate();
void gunCooldown();
void shutDown();
// The text display and its closing line; also used when the window is closed.
void printCreditLine();
