// Save states: every variable of the game and the platform layer that play changes, copied
// out at the start of a main-loop frame and back in, outside the game's own variables.
//
// A state restored at a frame start plays on exactly as the game it was taken from, bit for
// bit (dumps, pictures, recordings), whatever the game did in between: another seed, a
// crash, the end-of-game screen. The caller must bring the game's control flow to the same
// point too (a frame start of the main loop): the state holds no stack.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pointer.h"
#include "platform/random.h"

// What start-up builds from the seed and play never changes: the maps, their oriented
// layouts and the fixed tables. Shared between states of one world.
struct WorldState;

// What play changes, frame by frame.
struct PlayState;

struct SaveState {
    std::shared_ptr<const WorldState> world;
    std::shared_ptr<const PlayState> play;
    // Bytes held by the two parts.
    static size_t worldBytes();
    static size_t playBytes();
};

// The world part alone: copy it once per world, and reuse it in every later state.
std::shared_ptr<const WorldState> captureWorld();
std::shared_ptr<const PlayState> capturePlay();
SaveState captureState();

// `withWorld` false leaves the world in place (the caller knows it is this state's).
void restoreState(const SaveState& state, bool withWorld = true);

// The main-loop frame the state was taken at (framesStarted then).
int64_t stateFrame(const SaveState& state);

// A state as bytes, for another process of the same build: each part's variables in their
// list's order, text as a length and its characters. stateFromBytes throws
// std::invalid_argument for bytes that are not such a state.
std::string stateBytes(const SaveState& state);
SaveState stateFromBytes(std::string_view bytes);
