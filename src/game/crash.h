/*
 * Plays the crash and puts the craft back for another flight.
 */
#pragma once
#include <cstdint>

extern int16_t crashFrame;

void crashSequence();
