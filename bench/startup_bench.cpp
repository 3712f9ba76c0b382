// Start-up cost: the height maps alone, and everything before the main loop.
#include <benchmark/benchmark.h>

#include "game/startup.h"
#include "world/height_maps.h"
#include "../tests/support/game_fixture.h"
#include "../tests/support/world_maps.h"

namespace {

// Times the height-map build by itself on world tables built once beforehand, then the whole game
// start, repeated on a single host.
void BM_BuildHeightMaps(benchmark::State& state) {
    buildWorldTables(0.0);
    for (auto _ : state) {
        buildHeightMaps();
        benchmark::DoNotOptimize(bumpMap[64][64]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildHeightMaps);

void BM_PrepareGame(benchmark::State& state) {
    TestHost h;
    for (auto _ : state) {
        // The host is kept from round to round, so its clock is set back before each start.
        h.clock = 0.0f;
        if (!startGame(h)) state.SkipWithError("start-up ended the program");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PrepareGame);

}  // namespace
