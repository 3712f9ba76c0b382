#include "platform/random.h"

#include <cstring>

#include "platform/host.h"

// xoshiro256** seeded through splitmix64 from the seed's bit pattern: integer
// arithmetic only, so a seed gives the same world everywhere.
namespace {
uint64_t splitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

RandomStream gameStream;
}  // namespace

double lastSeed = 0.0;

void randomStreamSeed(RandomStream& stream, double seed) {
    // +0 and -0 are the same seed.
    if (seed == 0.0) seed = 0.0;
    // The bit pattern (std::bit_cast, which the browser build's library lacks).
    uint64_t x;
    std::memcpy(&x, &seed, sizeof x);
    for (auto& word : stream.state) word = splitMix(x);
}

uint64_t randomStreamNext(RandomStream& stream) {
    uint64_t* s = stream.state;
    const uint64_t result = rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

double randomStreamUnit(RandomStream& stream) {
    // 53 random bits: exactly representable, strictly below 1.
    return static_cast<double>(randomStreamNext(stream) >> 11) * 0x1.0p-53;
}

void seedRandom(double seed) {
    seed = host().seedValue(seed);
    lastSeed = seed;
    host().seedUsed(seed);
    randomStreamSeed(gameStream, seed);
}

double randomUnit() { return randomStreamUnit(gameStream); }

RandomStream& gameRandomStream() { return gameStream; }
