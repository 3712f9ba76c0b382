// Which screen pixels show what the view renderer last painted there, for a frontend
// that shows the view at a higher resolution. Off (null) unless such a frontend turns it
// on, and then it costs the drawing services one store per pixel they write.
#pragma once
#include <cstdint>

// One byte per frame-buffer pixel, 1 where the view renderer's paint is still there.
// Every drawing service, the clears and the mode switch set the pixels they write to 0;
// the frontend sets the view's pixels after each render.
extern uint8_t* viewOwnership;

inline void disownPixel(int32_t offset) {
    if (viewOwnership) viewOwnership[offset] = 0;
}
void disownPixels(int32_t offset, int32_t count);
