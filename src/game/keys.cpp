/*
 * Maps one key to a change of detail, palette, radar, altitude, heading or position, or to a shot.
 * Case matters: x sets detail level 1 and X sets 5. Moves go through tryMove, so the flight bounds
 * hold here as for the mouse.
 */
#include "game/keys.h"

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/controls.h"
#include "game/variables.h"
#include "palette/palette.h"
#include "platform/screen.h"
#include "targets/targets.h"
#include "world/tables.h"

namespace {
// Leaves detailStep as it was; changeDetail is what sets both together.
void setDetailLevel(int level) {
    detailLevel = static_cast<int16_t>(level);
    clearScreen();
}

void changeDetail() {
    for (int x = 0; x <= 319; ++x) drawLine(x, 0, x, viewBottom[x], 0);
    ++detailLevel;
    // Levels above 3 also return to 1, so a press at level 8 gives 1.
    if (detailLevel > 3) detailLevel = 1;
    // Levels 1, 2 and 3 give steps 1, 2 and 4.
    detailStep = static_cast<int16_t>((1 << detailLevel) / 2);
}
}  // namespace

void handleKey(const std::string& key) {
    // An empty string or a longer key code is ignored, so key[0] below is the whole key.
    if (key.size() != 1) return;
    switch (key[0]) {
    case 'x': setDetailLevel(1); break;
    case 'y': setDetailLevel(2); break;
    case 'c': setDetailLevel(3); break;
    case 'v': setDetailLevel(4); break;
    case 'X': setDetailLevel(5); break;
    case 'Y': setDetailLevel(6); break;
    case 'C': setDetailLevel(7); break;
    case 'V': setDetailLevel(8); break;
    case 'a': autoAltitude ^= 1; break;
    case 's': changeDetail(); break;
    case 'l': cyclePalette(); break;
    case 'm': toggleRadar(); break;
    case ' ':
        if (fireCooldown == 0) fireGun();
        break;
    case '+': descend(); break;
    case '-': climb(); break;
    // With turnStep 30, heading 1790 wraps to 20.
    case '4': heading = static_cast<int16_t>((turnStep + heading) % 1800); break;
    case '6': heading = static_cast<int16_t>((heading - turnStep + 1800) % 1800); break;
    case '8':
        candidateX = posX - sinStep(heading);
        candidateY = posY - cosStep(heading);
        tryMove(candidateX, candidateY);
        break;
    case '2':
        candidateX = posX + sinStep(heading);
        candidateY = posY + cosStep(heading);
        tryMove(candidateX, candidateY);
        break;
    default: break;
    }
}
