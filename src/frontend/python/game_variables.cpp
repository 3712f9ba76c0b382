/*
 * Lists the game's variables by name and count, and copies their present values into one flat row
 * of doubles. stateNumbers() gives the single numbers and partReaders() pairs each remaining name
 * with a function that reads it. The list and the reading both go through these two sources in the
 * same order, which is what ties a position in the row to a name. The lists and the total are
 * built on first use and kept, while the values are read afresh at each call. The caller must
 * supply room for gameVariableValues() doubles.
 */
#include "frontend/python/game_variables.h"

#include "formats/dumps.h"

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/controls.h"
#include "game/crash.h"
#include "game/terrain_test.h"
#include "game/variables.h"
#include "palette/palette.h"
#include "platform/host.h"
#include "render/render_view.h"
#include "targets/targets.h"
#include "world/terrain.h"

namespace {

// The dump's single numbers come from the game's one list of its variables (stateNumbers);
// the dump's records and points follow as name.part, read here.
struct Reader {
    GameVariable variable;
    void (*read)(double*);
};

const std::vector<Reader>& partReaders() {
    static const std::vector<Reader> all = [] {
        std::vector<Reader> r;
// The argument serves twice, as text for the label and as the variable to read. The lambdas
// capture nothing, because Reader holds a plain function pointer.
#define POINT(name)                                                             \
    r.push_back({{#name ".x", 1}, [](double* out) { *out = name.x; }});          \
    r.push_back({{#name ".y", 1}, [](double* out) { *out = name.y; }});
        POINT(playerBlip) POINT(needleTail) POINT(needleTip)
#undef POINT
        constexpr int targetSlots = sizeof targets / sizeof targets[0];
        // The count must equal the number of values the loop writes, so both come from the same
        // array.
        r.push_back({{"targets.x", targetSlots}, [](double* out) { for (const Target& t : targets) *out++ = t.x; }});
        r.push_back({{"targets.y", targetSlots}, [](double* out) { for (const Target& t : targets) *out++ = t.y; }});
        r.push_back({{"targets.dx", targetSlots}, [](double* out) { for (const Target& t : targets) *out++ = t.dx; }});
        r.push_back({{"targets.dy", targetSlots}, [](double* out) { for (const Target& t : targets) *out++ = t.dy; }});
        r.push_back({{"lastSample.floorHeight", 1}, [](double* out) { *out = lastSample.floorHeight; }});
        r.push_back({{"lastSample.floorColour", 1}, [](double* out) { *out = lastSample.floorColour; }});
        r.push_back({{"lastSample.ceilingHeight", 1}, [](double* out) { *out = lastSample.ceilingHeight; }});
        r.push_back({{"lastSample.ceilingColour", 1}, [](double* out) { *out = lastSample.ceilingColour; }});
        return r;
    }();
    return all;
}

}  // namespace

const std::vector<GameVariable>& gameVariables() {
    static const std::vector<GameVariable> all = [] {
        std::vector<GameVariable> v;
        for (const auto& [name, value] : stateNumbers()) v.push_back({std::string(name), 1});
        for (const Reader& r : partReaders()) v.push_back(r.variable);
        return v;
    }();
    return all;
}

size_t gameVariableValues() {
    static const size_t n = [] {
        size_t total = 0;
        for (const GameVariable& v : gameVariables()) total += static_cast<size_t>(v.count);
        return total;
    }();
    return n;
}

void readGameVariables(double* out) {
    for (const auto& number : stateNumbers()) *out++ = number.second;
    for (const Reader& r : partReaders()) {
        // A reader writes exactly its count of values: if targets has 6 slots, targets.x moves
        // `out` on by 6, to where targets.y begins.
        r.read(out);
        out += r.variable.count;
    }
}
