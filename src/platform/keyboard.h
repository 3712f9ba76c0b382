// The key buffer. A key is a string: one character as typed, character 27 for Esc,
// or character 0 and a PC scan code for keys without a character.
#pragma once
#include <string>

// Never waits: "" when nothing is waiting.
std::string readKey();
// Drops every waiting key.
void flushKeys();
// Waits for a key and returns it.
std::string waitKey();
// Shows "? " at the text cursor and waits for a line ended by Enter.
std::string readLine();

// Frontend side.
void keyboardPush(const std::string& key);
bool keyboardHasKey();
void keyboardClear();

// The key string for a key without a character.
std::string scanCodeKey(int code);
