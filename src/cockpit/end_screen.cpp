/*
 * Runs the end-of-game box from drawing it to starting again. The caller sets the outcome line
 * first; endOfGame then paints the bevelled box, prints the lines, runs the passes over the pixels
 * and waits for a key. Any key but Esc falls through to the reset of the game variables and the
 * clearing of the box.
 */
#include "cockpit/end_screen.h"

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/variables.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "targets/targets.h"

namespace {
void drawBevelledBox() {
    fillBox(60, 90, 259, 159, 0);
    for (int i = 0; i <= 4; ++i) {
        // The left and top edges darken inwards from 180 to 140 while the other two brighten from
        // 130 to 170, which makes the bevel.
        const int c = 180 - 10 * i;
        drawLine(60 + i, 90 + i, 60 + i, 159 - i, c);
        drawLine(60 + i, 90 + i, 259 - i, 90 + i, c);
    }
    for (int i = 0; i <= 4; ++i) {
        const int c = 130 + 10 * i;
        drawLine(60 + i, 159 - i, 259 - i, 159 - i, c);
        drawLine(259 - i, 90 + i, 259 - i, 159 - i, c);
    }
}

void printEndLines() {
    setTextColor(120);
    moveTextCursor(15, 12);
    printText(endLine1, true);
    moveTextCursor(16, 12);
    printText(endLine2, true);
    moveTextCursor(17, 12);
    printText(endLine3, true);
}

}  // namespace

// Each pass averages a pixel with its right neighbour's value from before the pass
// and lifts it into the grey ramp; the byte wraps, which gives the ramp its stripes.
void dimEndBox() {
    for (int pass = 0; pass < 3; ++pass)
        for (int y = 100; y <= 150; ++y)
            for (int x = 70; x <= 240; ++x) {
                // Reading o + 1 before it is rewritten needs x to rise. Background 0 goes to 128,
                // back to 0, then to 128.
                const int32_t o = y * 320 + x;
                const int a = videoRead(o), b = videoRead(o + 1);
                videoWrite(o, ((a + b) / 2 + 128) & 255);
            }
}

void setEndLines(const std::string& outcome) {
    endLine1 = outcome;
    endLine2 = "  Press any  Key";
    endLine3 = "to start  new Game";
}

void endOfGame() {
    drawBevelledBox();
    printEndLines();
    dimEndBox();
    // Column 240 averages with column 241, which the passes leave at 0, so columns 239 and 240 end
    // at 224 instead of 128. This strip evens them out, so it must follow the passes.
    fillBox(236, 100, 248, 150, 128);

    flushKeys();
    const std::string key = waitKey();
    if (key == "\x1b") endProgram(ExitKind::endScreenEsc);

    posX = 150000;
    posY = 150000;
    heading = 850;
    turnStep = 30;
    eyeHeight = -7;
    targetCount = 2;

    fillBox(60, 90, 259, 159, 0);
    drawLine(50, 155, 158, 100, 0);
    drawLine(269, 155, 162, 100, 0);
    mouseSetPosition(320, 100);
}
