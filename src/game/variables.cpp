/*
 * Defines shared game variables and resets them by expanding GAME_PLAY_STATE, so a new list entry
 * needs no change here.
 */
#include "game/variables.h"

#include <type_traits>

#include "game/state_list.h"

int32_t posX = 0, posY = 0;
int16_t heading = 0;
int16_t turnStep = 0;
int16_t detailLevel = 0;
int16_t detailStep = 0;
int16_t autoAltitude = 0;
std::string keyPressed;
int16_t fpsFrameCount = 0;
double framesPerSecond = 0.0;
double fpsClock = 0.0;
std::string endLine1, endLine2, endLine3;

namespace {
// A variable as it is before start-up: zero, or empty.
template <typename T>
void setToZero(T& variable) {
    // Arrays cannot be assigned whole, so this recurses down to single elements.
    if constexpr (std::is_array_v<T>) {
        for (auto& element : variable) setToZero(element);
    } else {
        variable = T{};
    }
}
}  // namespace

void resetGameState() {
#define RESET_zero(variable) setToZero(variable);
#define RESET_kept(variable)
// Pasting the third column picks the macro: posX, marked zero, becomes setToZero(posX); while kept
// entries expand to nothing.
#define RESET(variable, key, atStart) RESET_##atStart(variable)
    GAME_PLAY_STATE(RESET)
#undef RESET
#undef RESET_kept
#undef RESET_zero
}
