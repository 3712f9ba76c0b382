/*
 * Draws the cockpit's fixed parts once and then updates its instruments in place. Each moving mark
 * is erased at its remembered position before the new one is drawn, so the globals here must match
 * what is on the screen. Status, messages and banners share text row 24 and overwrite one another.
 * Functions that change the text colour put 15 back before they return.
 */
#include "cockpit/panel.h"

#include <cmath>

#include "game/terrain_test.h"
#include "game/variables.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "world/tables.h"

int16_t radarOn = 0;
ScreenPoint playerBlip{0, 0};
ScreenPoint needleTail{0, 0}, needleTip{0, 0};
int16_t statusCounter = 0;
std::string messageText;
int16_t messageTimer = 0;

namespace {
// Ties go to the even number under the default rounding mode: 128.5 gives 128 and 129.5 gives 130.
int roundHalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }

constexpr int compassX = 25, compassY = 156;
}  // namespace

void drawPanel() {
    // Two centres one row apart leave no gaps between neighbouring arcs of the dish.
    for (int i = 0; i <= 160; ++i) {
        const double radius = 1000 - i / 8.0;
        const int colour = roundHalfEven(i / 4.0 + 128);
        drawCircle(160, -624, radius, colour);
        drawCircle(160, -625, radius, colour);
    }
    // Each box is narrower than the one before and paints over its middle, leaving a ramp from 168
    // at the sides to 128 in the centre.
    for (int i = 0; i <= 160; ++i) fillBox(i, 180, 320 - i, 183, roundHalfEven(168 - i / 4.0));
    fillBox(4, 183, 315, 190, 0);
    for (int y = 181; y <= 201; y += 2) drawLine(0, y, 319, y, 1);
    drawLine(271, 131, 271, 178, 170);
    drawLine(271, 131, 318, 131, 170);
    for (int i = 0; i <= 3; ++i) {
        const int colour = 135 + 15 * i;
        drawCircle(compassX, 156, 23 - i, colour);
        drawCircle(compassX, 157, 23 - i, colour);
        drawCircle(compassX, 156, 17 + i, colour);
        drawCircle(compassX, 157, 17 + i, colour);
    }
    moveTextCursor(24, 2);
    setTextColor(255);
    printText(std::string(38, ' '));
    setTextColor(15);
}

void fillRadar(int colour) { fillBox(273, 133, 317, 177, colour); }

void toggleRadar() {
    // The switch doubles as the fill colour: 1 when on, 0 when off. The blip functions erase with
    // 1, so they fit only a radar that is on.
    radarOn ^= 1;
    fillRadar(radarOn);
}

// One radar pixel covers 30583 world units: x = 742660 gives 273 + 611660 / 30583 = 293. Nothing
// is clamped, so a coordinate of 1507235 or more lands beyond the 45-pixel field.
ScreenPoint radarPoint(int32_t x, int32_t y) {
    return ScreenPoint{static_cast<int16_t>(273 + (x - 131000) / 30583),
                       static_cast<int16_t>(133 + (y - 131000) / 30583)};
}

void moveTargetBlip(ScreenPoint oldPoint, ScreenPoint newPoint) {
    if (oldPoint.x != newPoint.x || oldPoint.y != newPoint.y) {
        setPixel(oldPoint.x, oldPoint.y, 1);
        setPixel(newPoint.x, newPoint.y, 255);
    }
}

// Repaints even when the point has not moved, so a target blip that crossed it does not stay on
// top.
void redrawPlayerBlip() {
    setPixel(playerBlip.x, playerBlip.y, 1);
    playerBlip = radarPoint(posX, posY);
    setPixel(playerBlip.x, playerBlip.y, 253);
}

void drawCompass() {
    // Must run before the ends are recomputed, since the stored ones say where the old needle
    // lies.
    drawLine(needleTail.x + compassX, needleTail.y + compassY, needleTip.x + compassX, needleTip.y + compassY, 0);
    needleTail = ScreenPoint{static_cast<int16_t>(sinStep(heading) / 218), static_cast<int16_t>(cosStep(heading) / 218)};
    // A full turn is 1800 steps, so the wrap keeps the index in range: heading 1200 gives 300.
    const int opposite = (heading + 900) % 1800;
    needleTip = ScreenPoint{static_cast<int16_t>(sinStep(opposite) / 218), static_cast<int16_t>(cosStep(opposite) / 218)};
    drawLine(needleTail.x + compassX, needleTail.y + compassY, needleTip.x + compassX, needleTip.y + compassY, 150);
    setPixel(needleTip.x + compassX, needleTip.y + compassY, 255);
}

void refreshStatus() {
    ++statusCounter;
    // Only every 50th call prints. The test is for equality, so a counter set above 50 would run
    // past it.
    if (statusCounter != 50) return;
    statusCounter = 0;
    moveTextCursor(24, 2);
    setTextColor(15);
    printText("ALT:");
    setTextColor(30);
    printNumber(static_cast<int>(altitude));
    moveTextCursor(24, 30);
    setTextColor(15);
    printText("FPS:");
    setTextColor(30);
    printNumber(std::floor(framesPerSecond));
    // Wipes the digit left over when the number gets shorter, as from 100 to 99.
    printText(" ");
    setTextColor(15);
}

void updateMessage() {
    if (messageTimer <= 0) return;
    --messageTimer;
    moveTextCursor(24, 2);
    // A timer of 10 gives nine calls that print the text and a tenth that blanks it. The 35 spaces
    // cover no more than 35 characters of message.
    if (messageTimer == 0) {
        printText(std::string(35, ' '));
    } else {
        setTextColor(255);
        printText(messageText);
        setTextColor(15);
    }
}

void showMessage(const std::string& text) {
    messageText = text;
    messageTimer = 10;
}

void showBanner(const std::string& text, int colour) {
    messageText = std::string(30, ' ');
    // The next updateMessage counts this down to 0 and blanks the row, so the banner stays until
    // then and cancels any running message.
    messageTimer = 1;
    moveTextCursor(24, 2);
    setTextColor(colour);
    printText(text);
    setTextColor(15);
}
