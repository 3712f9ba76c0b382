/*
 * Clears runs of ownership bytes, doing nothing while the map is null.
 */
#include "platform/view_ownership.h"

#include <cstring>

uint8_t* viewOwnership = nullptr;

void disownPixels(int32_t offset, int32_t count) {
    if (viewOwnership && count > 0) std::memset(viewOwnership + offset, 0, static_cast<size_t>(count));
}
