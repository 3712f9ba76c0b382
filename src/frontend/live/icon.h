// The program's own icon, drawn in code so the window needs no file: a cave seen from the
// cockpit, its ceiling and floor closing in, a target ahead and the gun's aim on it. The
// installed data/caveflyer.svg draws the same picture.
#pragma once
#include <cstdint>
#include <vector>

// `size` x `size` pixels, rows from the top, each 0xAARRGGBB; empty for a size below 8.
std::vector<uint32_t> iconPixels(int size);
