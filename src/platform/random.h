// The game's own pseudo-random generator: the same sequence for a seed on every
// compiler and standard library.
#pragma once
#include <cstdint>

void seedRandom(double seed);
// Next value r, 0 <= r < 1.
double randomUnit();

// The generator alone, for tools that need their own stream (tests, soak runs).
struct RandomStream {
    uint64_t state[4];
};
void randomStreamSeed(RandomStream& stream, double seed);
uint64_t randomStreamNext(RandomStream& stream);
double randomStreamUnit(RandomStream& stream);
extern double lastSeed;
// The game's own stream, for save states: a frontend may copy it out and back, no more.
RandomStream& gameRandomStream();
