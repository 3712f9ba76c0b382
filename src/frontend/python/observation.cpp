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

// Brightness of each colour of a table (ITU-R 601 weights), in 8 bits.
std::array<uint8_t, 256> greyOf(const uint8_t (*colours)[3]) {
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
        }
    }
};

void writeGrey(int rows, const ObservationSource& now, const ObservationSource* before, uint8_t* out) {
    static const AreaWeights across(screenWidth, greySide);
    static const AreaWeights downFull(screenHeight, greySide), downView(viewRows, greySide);
    const AreaWeights& down = rows == screenHeight ? downFull : downView;
    const std::array<uint8_t, 256> greyNow = greyOf(now.colours);
    std::array<uint8_t, 256> greyBefore{};
    if (before) greyBefore = greyOf(before->colours);
    // One source row at a time: its grey (the brighter of the two frames), then narrowed.
    float narrowed[screenHeight][greySide];
    uint8_t line[screenWidth];
    for (int y = 0; y < rows; ++y) {
        const uint8_t* p = now.pixels + y * screenWidth;
        if (before) {
            const uint8_t* q = before->pixels + y * screenWidth;
            for (int x = 0; x < screenWidth; ++x) line[x] = std::max(greyNow[p[x]], greyBefore[q[x]]);
        } else {
            for (int x = 0; x < screenWidth; ++x) line[x] = greyNow[p[x]];
        }
        for (int o = 0; o < greySide; ++o) {
            const AreaWeights::Tap& t = across.taps[static_cast<size_t>(o)];
            float sum = 0;
            for (int k = 0; k < t.count; ++k) sum += t.weight[k] * line[t.first + k];
            narrowed[y][o] = sum;
        }
    }
    for (int o = 0; o < greySide; ++o) {
        const AreaWeights::Tap& t = down.taps[static_cast<size_t>(o)];
        for (int x = 0; x < greySide; ++x) {
            float sum = 0;
            for (int k = 0; k < t.count; ++k) sum += t.weight[k] * narrowed[t.first + k][x];
            out[o * greySide + x] = static_cast<uint8_t>(std::min(255.0f, std::nearbyint(sum)));
        }
    }
}

}  // namespace

std::vector<size_t> observationShape(ObservationKind kind, bool cockpit) {
    const size_t rows = cockpit ? screenHeight : viewRows;
    switch (kind) {
    case ObservationKind::indices: return {rows, screenWidth};
    case ObservationKind::rgb: return {rows, screenWidth, 3};
    case ObservationKind::grey: return {greySide, greySide};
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
    case ObservationKind::rgb:
        for (int i = 0; i < rows * screenWidth; ++i)
            for (int c = 0; c < 3; ++c) {
                uint8_t v = wide(now.colours[now.pixels[i]][c]);
                if (before) v = std::max(v, wide(before->colours[before->pixels[i]][c]));
                out[3 * i + c] = v;
            }
        return;
    case ObservationKind::grey: writeGrey(rows, now, before, out); return;
    }
}
