/*
 * Draws strings as 8 x 8 glyphs into the frame buffer, or writes them to standard output in text
 * mode. The number printers build a string and hand it to printText. Colour and cursor are shared
 * globals that carry over between calls, so callers set them before printing.
 */
#include "platform/text.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/font.h"
#include "platform/host.h"
#include "platform/screen.h"

int textColour = 15;
int textRow = 1;
int textColumn = 1;

namespace {
// On the text display (the terminal) the colour only matters when a person sees it.
void terminalColour(int colour) {
    if (!host().textShowsColour()) return;
    if (colour == 7)
        std::fputs("\x1b[0m", stdout);
    else if (colour == 8)
        std::fputs("\x1b[90m", stdout);
    std::fflush(stdout);
}

void drawCell(int row, int column, unsigned char c) {
    const uint8_t* glyph = glyphFor(c);
    // Row 25, column 40 starts at pixel (312, 192), the last cell on screen; setPixel clips
    // anything beyond.
    const int x0 = (column - 1) * 8, y0 = (row - 1) * 8;
    // Unset bits are painted 0, so a new character fully replaces the old one.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            setPixel(x0 + x, y0 + y, (glyph[y] & (0x80 >> x)) ? textColour : 0);
}
}  // namespace

void resetTextLayer() {
    textColour = 15;
    textRow = 1;
    textColumn = 1;
}

void setTextColor(int colour) {
    textColour = colour & 255;
    if (screenMode == ScreenMode::text) terminalColour(textColour);
}

void moveTextCursor(int row, int column) {
    textRow = row;
    textColumn = column;
}

void printText(std::string_view text, bool lineBreak) {
    if (screenMode == ScreenMode::text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (lineBreak) std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    // Columns do not wrap: text past column 40 is clipped.
    for (const char c : text) {
        drawCell(textRow, textColumn, static_cast<unsigned char>(c));
        ++textColumn;
    }
    if (lineBreak) {
        ++textRow;
        textColumn = 1;
    }
}

void printNumber(int n) {
    std::string s = n < 0 ? "-" : " ";
    // Widened before negating, since the lowest int has no positive int counterpart.
    s += std::to_string(n < 0 ? -static_cast<long long>(n) : static_cast<long long>(n));
    s += ' ';
    printText(s);
}

void printNumber(double n) {
    // The largest double needs 309 digits.
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", std::fabs(n));
    std::string s = std::signbit(n) && n != 0.0 ? "-" : " ";
    s += digits;
    s += ' ';
    printText(s);
}
