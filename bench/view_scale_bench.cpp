// The high-res view at each scale over the render benchmark's three views, on one
// thread and on four; and what the frontends add per shown frame: the composite and the
// window's own fit of the picture to the view in 32-bit pixels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <thread>
#include <memory>
#include <vector>

#include "frontend/live/picture_scaler.h"
#include "game/altitude.h"
#include "game/variables.h"
#include "platform/screen.h"
#include "render/render_view.h"
#include "render/render_high_res.h"
#include "render/worker_pool.h"
#include "run/high_res_view.h"
#include "../tests/support/game_fixture.h"

namespace {

struct View {
    int32_t x, y;
    int heading;
};
const View views[] = {{327000, 327000, 850}, {800000, 1400000, 0}, {1200000, 1200000, 1350}};

void ensureWorld() {
    static TestHost h;
    static bool started = false;
    if (!started) {
        h.seed = 1.0;
        startGame(h);
        started = true;
    }
}

void setView(const View& v) {
    posX = v.x;
    posY = v.y;
    heading = static_cast<int16_t>(v.heading);
    detailStep = 1;
    eyeHeight = -7;
    ceilingOffset = -7;
    updateViewOffsets();
}

// Args: scale, threads. Each iteration renders the three views once; the time is per view.
void BM_HighResView(benchmark::State& state) {
    ensureWorld();
    const int scale = static_cast<int>(state.range(0)), threads = static_cast<int>(state.range(1));
    auto fine = makeHighResRender(scale);
    WorkerPool pool(threads);
    for (auto _ : state) {
        for (const View& v : views) {
            setView(v);
            renderHighResView(*fine, &pool);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 3);
    state.counters["view"] =
        benchmark::Counter(3.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HighResView)
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 4})
    ->Args({3, 1})
    ->Args({3, 4})
    ->Args({4, 1})
    ->Args({4, 2})
    ->Args({4, 4})
    ->ArgNames({"scale", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// One view at a time with a rest of a frame's length between (the game at 30 frames a
// second), long enough for the pool's workers to go to sleep: each render pays their
// wake-up, as the game's do. Args: scale, threads; the time is per view.
void BM_HighResViewAfterRest(benchmark::State& state) {
    ensureWorld();
    const int scale = static_cast<int>(state.range(0)), threads = static_cast<int>(state.range(1));
    auto fine = makeHighResRender(scale);
    WorkerPool pool(threads);
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setView(views[next++ % std::size(views)]);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
        state.ResumeTiming();
        renderHighResView(*fine, &pool);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HighResViewAfterRest)
    ->Args({4, 1})
    ->Args({4, 4})
    ->ArgNames({"scale", "threads"})
    ->Iterations(60)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The composite of the frame buffer and the high-res picture, per shown frame.
void BM_Composite(benchmark::State& state) {
    ensureWorld();
    HighResView view(static_cast<int>(state.range(0)), 1);
    setView(views[0]);
    renderView();
    for (auto _ : state) benchmark::DoNotOptimize(view.picture());
}
BENCHMARK(BM_Composite)->Arg(2)->Arg(4)->ArgNames({"scale"})->Unit(benchmark::kMicrosecond);

// A screenshot's PNG (--screenshot at scale 1, --view-screenshot at 4), deflated.
void BM_ViewPng(benchmark::State& state) {
    ensureWorld();
    const int scale = static_cast<int>(state.range(0));
    std::unique_ptr<HighResView> view = scale > 1 ? std::make_unique<HighResView>(scale, 1) : nullptr;
    setView(views[0]);
    if (view) view->renderStarts();
    renderView();
    if (view) view->rendered();
    size_t bytes = 0;
    for (auto _ : state) bytes = viewPng(view.get()).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ViewPng)->Arg(1)->Arg(4)->ArgNames({"scale"})->Unit(benchmark::kMillisecond);

// The window's software path: a picture of w x (w * 200 / 320) fitted to a view of
// outW x outH 32-bit pixels.
void BM_FitPicture(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = w * 200 / 320;
    const int outW = static_cast<int>(state.range(1)), outH = outW * 3 / 4;
    std::vector<uint8_t> picture(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
    std::vector<uint32_t> out(static_cast<size_t>(outW) * outH);
    for (auto _ : state) {
        fitPicture(picture.data(), w, h, colours, outW, outH, out.data(), outW);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FitPicture)
    ->Args({320, 960})
    ->Args({320, 1280})
    ->Args({320, 1440})
    ->Args({1280, 1280})
    ->ArgNames({"width", "view"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
