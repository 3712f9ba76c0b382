/*
 * Plays the crash: 19 views at random headings, then the end screen, then the craft back at a
 * fixed position.
 */
#include "game/crash.h"

#include <cmath>

#include "cockpit/end_screen.h"
#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/variables.h"
#include "platform/random.h"
#include "render/render_view.h"
#include "targets/targets.h"

int16_t crashFrame = 0;

void crashSequence() {
    showBanner("                CRASH!          ", 255);
    for (crashFrame = 0; crashFrame <= 18; ++crashFrame) {
        heading = static_cast<int16_t>(std::lrint(randomUnit() * 1800));
        renderView();
    }
    eyeHeight = -7;
    ceilingOffset = -7;
    // While autoAltitude is 0 this leaves eyeHeight -9 and ceilingOffset -5 and rebuilds the
    // offset tables.
    descend();
    renderView();
    setEndLines(" Engine destroyed");
    placeTargets();
    endOfGame();
    posX = 137000;
    posY = 137000;
}
