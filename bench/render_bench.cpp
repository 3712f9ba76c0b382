// The renderer at each detail step from a few fixed views of a seeded world, and one whole
// main-loop frame. "step" is the time per ray step, counted by the reference march for the
// same view.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "game/altitude.h"
#include "game/frame_loop.h"
#include "game/variables.h"
#include "render/render_view.h"
#include "../tests/support/game_fixture.h"
#include "../tests/support/reference_renderer.h"

namespace {

struct View {
    int32_t x, y;
    int heading;
};

// The start view, a long look across the middle of the map, and one toward a corner.
const View views[] = {{327000, 327000, 850}, {800000, 1400000, 0}, {1200000, 1200000, 1350}};

TestHost& benchHost() {
    static TestHost h;
    return h;
}

void startWorld() {
    TestHost& h = benchHost();
    h.seed = 1.0;
    startGame(h);
}

void ensureWorld() {
    static bool started = false;
    if (!started) {
        startWorld();
        started = true;
    }
}

void setView(const View& v, int step) {
    posX = v.x;
    posY = v.y;
    heading = static_cast<int16_t>(v.heading);
    detailStep = static_cast<int16_t>(step);
    eyeHeight = -7;
    ceilingOffset = -7;
    updateViewOffsets();
}

void BM_RenderView(benchmark::State& state) {
    ensureWorld();
    const View& v = views[state.range(0)];
    setView(v, static_cast<int>(state.range(1)));
    const int64_t steps = referenceRenderView().raySteps;
    for (auto _ : state) {
        renderView();
        benchmark::ClobberMemory();
    }
    state.counters["raySteps"] = static_cast<double>(steps);
    state.counters["step"] = benchmark::Counter(static_cast<double>(steps),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderView)->ArgsProduct({{0, 1, 2}, {1, 2, 4}})->ArgNames({"view", "detail"});

// One frame as the main loop runs it, from the start position with the mouse at rest.
void BM_MainLoopFrame(benchmark::State& state) {
    startWorld();
    for (auto _ : state) {
        const bool ended = endsProgram([] {
            beginFrame();
            runFrame();
        });
        if (ended) {
            state.PauseTiming();
            startWorld();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_MainLoopFrame);

}  // namespace
