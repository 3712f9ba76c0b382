// An indexed-colour and an RGBA PNG encoder over zlib's deflate. Any decoder reads the
// files; the replay corpus checks their pictures, not their bytes, so the encoder, its
// filters and its level may change without breaking a check.
#pragma once
#include <cstdint>
#include <string>

// Colour type 3, bit depth 8. `pixels` holds width * height indices, row by row;
// `palette` 256 entries of 6-bit red, green, blue, widened to 8 bits as (c * 255 + 31) / 63.
std::string encodeIndexedPng(const uint8_t* pixels, int width, int height, const uint8_t (*palette)[3]);

// Colour type 6 (RGBA), bit depth 8, from width * height pixels 0xAARRGGBB, row by row:
// for pictures that are not the game's, such as the icon.
std::string encodeRgbaPng(const uint32_t* argb, int width, int height);

// The screen as it is now, through the colour table in force.
std::string screenPng();
