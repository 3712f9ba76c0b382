// Mouse flight: the pointer is a joystick centred on (320, 100).
#pragma once
#include <cstdint>

extern int16_t leftButton, rightButton;
extern int16_t mouseX, mouseY;
extern int16_t turnRate, speedInput;
extern float speed;
extern int32_t candidateX, candidateY;

// Flight bounds, both strict.
constexpr int32_t flightMin = 131000;
constexpr int32_t flightMax = 1507000;

void steerWithMouse();
void tryMove(int32_t x, int32_t y);
