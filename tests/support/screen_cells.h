// Reading the text layer back off the frame buffer, cell by cell, against the font.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/font.h"
#include "platform/screen.h"

inline int cellPixel(int row, int column, int dx, int dy) {
    return frameBuffer[((row - 1) * 8 + dy) * screenWidth + (column - 1) * 8 + dx];
}

// Every cell of `text` from (row, column): glyph pixels in `colour`, the rest 0.
inline ::testing::AssertionResult cellsShow(int row, int column, std::string_view text, int colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        const int col = column + static_cast<int>(i);
        const uint8_t* glyph = glyphFor(static_cast<unsigned char>(text[i]));
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx) {
                const int want = (glyph[dy] & (0x80 >> dx)) ? colour : 0;
                const int got = cellPixel(row, col, dx, dy);
                if (got != want)
                    return ::testing::AssertionFailure()
                           << "cell (" << row << ", " << col << ") should show '" << text[i] << "' in colour "
                           << colour << ": pixel (" << dx << ", " << dy << ") is " << got << ", not " << want;
            }
    }
    return ::testing::AssertionSuccess();
}

// Cells first..last of `row` all still hold the solid `colour` painted before.
inline ::testing::AssertionResult cellsSolid(int row, int first, int last, int colour) {
    for (int col = first; col <= last; ++col)
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx)
                if (cellPixel(row, col, dx, dy) != colour)
                    return ::testing::AssertionFailure() << "cell (" << row << ", " << col << ") pixel (" << dx << ", "
                                                         << dy << ") is " << cellPixel(row, col, dx, dy)
                                                         << ", expected solid " << colour;
    return ::testing::AssertionSuccess();
}

// Paints text row `row` solid, so any later printing there shows.
inline void paintRow(int row, int colour) { fillBox(0, (row - 1) * 8, screenWidth - 1, row * 8 - 1, colour); }
