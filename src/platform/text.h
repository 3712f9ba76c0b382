// The text layer: 25 rows x 40 columns of 8 x 8 cells on the graphics screen, and the
// terminal standing in for the 80 x 25 text display.
#pragma once
#include <cstdint>
#include <string_view>

void setTextColor(int colour);
void moveTextCursor(int row, int column);
void printText(std::string_view text, bool lineBreak = false);
void printNumber(int n);
void printNumber(double n);

extern int textColour;
extern int textRow;     // from 1
extern int textColumn;  // from 1
void resetTextLayer();  // colour 15, cursor at row 1, column 1
