/*
 * Shares the target slots and their state, with the calls that act on them.
 */
#pragma once
#include <cstdint>

struct Target {
    int32_t x, y, dx, dy;
};

extern Target targets[11];
extern int16_t targetCount;
extern int16_t fireCooldown;
extern int16_t missionComplete;

void placeTargets();
void moveTargets();
void fireGun();
void missionCompleteSequence();
