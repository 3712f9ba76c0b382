// The whole-factor part of putting a picture of colour indices on the screen, done in our
// own code where the window's renderer has no GPU behind it: the colour table becomes
// 32-bit pixels once per change, and each picture row is widened once and then copied.
#pragma once
#include <cstdint>

// 0xAARRGGBB (ARGB8888), opaque, each 6-bit component widened as (c * 255 + 31) / 63.
void coloursToArgb(const uint8_t (*table)[3], uint32_t out[256]);

// `width` indices through `colours`, each repeated `factor` times: width * factor pixels.
void widenRow(const uint8_t* indices, int width, const uint32_t* colours, int factor, uint32_t* out);

// The whole picture enlarged kx times across and ky times down into `out`, whose rows are
// `pitch` pixels apart (at least width * kx).
void enlargePicture(const uint8_t* pixels, int width, int height, const uint32_t* colours, int kx, int ky,
                    uint32_t* out, int pitch);

// The picture fitted to outW x outH by nearest neighbour: output pixel (ox, oy) shows
// picture pixel (ox * width / outW, oy * height / outH). Each picture row is widened once
// and copied to the further output rows that show it. `pitch` is at least outW.
void fitPicture(const uint8_t* pixels, int width, int height, const uint32_t* colours, int outW, int outH,
                uint32_t* out, int pitch);
