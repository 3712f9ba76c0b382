// The cockpit below and beside the view: panel, compass, radar, row 24.
#pragma once
#include <cstdint>
#include <string>

struct ScreenPoint {
    int16_t x, y;
};

// 0 or 1, and also the colour that toggleRadar fills the field with.
extern int16_t radarOn;
extern ScreenPoint playerBlip;
// Offsets from the compass centre, not screen positions; drawCompass needs them to erase the old
// needle.
extern ScreenPoint needleTail, needleTip;
extern int16_t statusCounter;
extern std::string messageText;
// Calls of updateMessage left, the blanking one included; 0 is idle.
extern int16_t messageTimer;

void drawPanel();
void fillRadar(int colour);
void toggleRadar();
ScreenPoint radarPoint(int32_t x, int32_t y);
void moveTargetBlip(ScreenPoint oldPoint, ScreenPoint newPoint);
void redrawPlayerBlip();
void drawCompass();
void refreshStatus();
void updateMessage();
void showMessage(const std::string& text);
void showBanner(const std::string& text, int colour);
