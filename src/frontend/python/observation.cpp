#include "frontend/python/observation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "frontend/python/game_session.h"
#include "platform/screen.h"

namespace {

// 6 bits to 8, as the screenshots do.
uint8_t wide(uint8_t c) { return static_cast<uint8_t>(((c & 63) * 255 + 31) / 63); }

// A table made from the colour table, remade only when the colours change: the palette
// changes seldom, and making the table costs more than using it.
template <typename Table, Table (*make)(const uint8_t (*)[3])>
struct ByColours {
    uint8_t colours[256][3];
    Table table;
    bool made = false;
    const Table& operator()(const uint8_t (*c)[3]) {
        if (!made || std::memcmp(colours, c, sizeof colours) != 0) {
            std::memcpy(colours, c, sizeof colours);
            table = make(c);
            made = true;
        }
        return table;
    }
};

// Brightness of each colour of a table (ITU-R 601 weights), in 8 bits.
std::array<uint8_t, 256> makeGrey(const uint8_t (*colours)[3]) {
    std::array<uint8_t, 256> grey;
    for (int i = 0; i < 256; ++i)
        grey[i] = static_cast<uint8_t>(
            (299 * wide(colours[i][0]) + 587 * wide(colours[i][1]) + 114 * wide(colours[i][2]) + 500) / 1000);
    return grey;
}

// Area resampling from `from` source cells onto `to`: each output cell averages the source
// cells it covers, a partly covered one by the part. Made once per size.
struct AreaWeights {
    struct Tap {
        int first, count;
        float weight[6];
        uint32_t fixed[6];  // the weights in 256ths, summing to 256
    };
    std::vector<Tap> taps;
    AreaWeights(int from, int to) : taps(static_cast<size_t>(to)) {
        const double scale = static_cast<double>(from) / to;
        for (int o = 0; o < to; ++o) {
            const double start = o * scale, end = (o + 1) * scale;
            Tap& t = taps[static_cast<size_t>(o)];
            t.first = static_cast<int>(start);
            t.count = 0;
            for (int s = t.first; s < end && t.count < 6; ++s) {
                const double covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
                t.weight[t.count++] = static_cast<float>(covered / scale);
            }
            uint32_t sum = 0;
            for (int k = 0; k < t.count; ++k) sum += t.fixed[k] = static_cast<uint32_t>(std::lrint(t.weight[k] * 256));
            t.fixed[t.count - 1] += 256 - sum;
        }
    }
};

// Two pixels' brightness at once, by the pair of their colour indices: the look-ups are
// most of the picture's cost, and this halves them.
std::array<uint16_t, 65536> makeGreyPairs(const uint8_t (*colours)[3]) {
    const std::array<uint8_t, 256> grey = makeGrey(colours);
    std::array<uint16_t, 65536> pairs;
    for (int i = 0; i < 65536; ++i) {
        // In memory order: the first pixel's byte first.
        const uint8_t bytes[2] = {grey[i & 255], grey[i >> 8]};
        std::memcpy(&pairs[static_cast<size_t>(i)], bytes, 2);
    }
    return pairs;
}

void greyLine(const uint8_t* pixels, const std::array<uint16_t, 65536>& pairs, uint8_t* line) {
    for (int x = 0; x < screenWidth; x += 2) {
        uint16_t two;
        std::memcpy(&two, pixels + x, 2);
        std::memcpy(line + x, &pairs[two], 2);
    }
}

// One output row at a time: the grey of the source rows it covers (the brighter of the two
// frames), summed down with their weights, then across, in 256ths. Down first: the rows
// are contiguous, and the sums vectorise.
void writeGrey(int rows, const ObservationSource& now, const ObservationSource* before, uint8_t* out) {
    static const AreaWeights across(screenWidth, greySide);
    static const AreaWeights downFull(screenHeight, greySide), downView(viewRows, greySide);
    const AreaWeights& down = rows == screenHeight ? downFull : downView;
    static ByColours<std::array<uint16_t, 65536>, makeGreyPairs> pairsNow, pairsBefore;
    const std::array<uint16_t, 65536>& greyNow = pairsNow(now.colours);
    const std::array<uint16_t, 65536>* greyBefore = before ? &pairsBefore(before->colours) : nullptr;
    // Each source row's grey once (output rows share their edge rows).
    uint8_t grey[screenHeight][screenWidth], other[screenWidth];
    for (int y = 0; y < rows; ++y) {
        greyLine(now.pixels + y * screenWidth, greyNow, grey[y]);
        if (before) {
            greyLine(before->pixels + y * screenWidth, *greyBefore, other);
            for (int x = 0; x < screenWidth; ++x) grey[y][x] = std::max(grey[y][x], other[x]);
        }
    }
    uint32_t column[screenWidth];
    for (int o = 0; o < greySide; ++o) {
        const AreaWeights::Tap& t = down.taps[static_cast<size_t>(o)];
        std::fill(column, column + screenWidth, 0u);
        for (int k = 0; k < t.count; ++k) {
            const uint8_t* line = grey[t.first + k];
            const uint32_t w = t.fixed[k];
            for (int x = 0; x < screenWidth; ++x) column[x] += w * line[x];
        }
        for (int x = 0; x < greySide; ++x) {
            const AreaWeights::Tap& a = across.taps[static_cast<size_t>(x)];
            uint32_t sum = 1u << 15;  // rounds
            for (int k = 0; k < a.count; ++k) sum += a.fixed[k] * column[a.first + k];
            out[o * greySide + x] = static_cast<uint8_t>(sum >> 16);
        }
    }
}

// The table's colours in 8 bits a component.
std::array<uint8_t, 768> makeRgb(const uint8_t (*colours)[3]) {
    std::array<uint8_t, 768> rgb;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = wide(colours[i][c]);
    return rgb;
}

void writeRgb(int rows, const ObservationSource& now, const ObservationSource* before, uint8_t* out) {
    static ByColours<std::array<uint8_t, 768>, makeRgb> rgbOfNow, rgbOfBefore;
    const std::array<uint8_t, 768>& rgbNow = rgbOfNow(now.colours);
    const int count = rows * screenWidth;
    if (!before) {
        for (int i = 0; i < count; ++i) std::memcpy(out + 3 * i, &rgbNow[3 * now.pixels[i]], 3);
        return;
    }
    const std::array<uint8_t, 768>& rgbBefore = rgbOfBefore(before->colours);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            out[3 * i + c] = std::max(rgbNow[3 * now.pixels[i] + c], rgbBefore[3 * before->pixels[i] + c]);
}

}  // namespace

std::vector<size_t> observationShape(ObservationKind kind, bool cockpit) {
    const size_t rows = cockpit ? screenHeight : viewRows;
    switch (kind) {
    case ObservationKind::indices: return {rows, screenWidth};
    case ObservationKind::rgb: return {rows, screenWidth, 3};
    case ObservationKind::grey: return {greySide, greySide};
    case ObservationKind::state: break;  // not a picture: the session makes it
    }
    return {};
}

size_t observationSize(ObservationKind kind, bool cockpit) {
    size_t n = 1;
    for (size_t d : observationShape(kind, cockpit)) n *= d;
    return n;
}

void writeObservation(ObservationKind kind, bool cockpit, const ObservationSource& now,
                      const ObservationSource* before, uint8_t* out) {
    const int rows = cockpit ? screenHeight : viewRows;
    switch (kind) {
    case ObservationKind::indices: std::memcpy(out, now.pixels, static_cast<size_t>(rows) * screenWidth); return;
    case ObservationKind::rgb: writeRgb(rows, now, before, out); return;
    case ObservationKind::grey: writeGrey(rows, now, before, out); return;
    case ObservationKind::state: return;
    }
}
