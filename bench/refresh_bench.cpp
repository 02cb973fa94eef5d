// Time of one whole refresh through the module's export, against the number
// of boards (four channels each) and the size of the driver's configuration
// key, for boards the map already knows and for boards it has never seen.
//
// Each iteration puts the registry hive back to its seed outside the timed
// part, so every refresh starts from the same map: known boards find their
// names and interface files, new boards have every name searched, and the
// stale entries are pruned again. The in-memory database keeps what the
// previous refresh entered, so each timed refresh also removes the previous
// pass's objects, as a host's repeated refreshes do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "bench/bench_host.h"
#include "bench/bench_machine.h"
#include "hostdb/ids.h"

using kru::bench::BenchHost;
using kru::bench::CountObjects;
using kru::bench::BenchMachineShape;
using kru::bench::BenchMachine;

namespace {

void RunRefreshes(benchmark::State& state, bool known) {
    BenchMachineShape shape;
    shape.boards = static_cast<unsigned>(state.range(0));
    shape.known = known;
    shape.values = static_cast<unsigned>(state.range(1));
    unsigned long registryCalls = 0;  // of the last refresh; every refresh makes the same
    try {
        BenchMachine machine(shape);
        BenchHost host(BenchHost::BuiltModule());
        for (auto _ : state) {
            machine.ResetRegistry();
            kru::bench::ResetRegistryCalls();
            const auto start = std::chrono::steady_clock::now();
            const HRESULT result = host.Refresh();
            const auto stop = std::chrono::steady_clock::now();
            registryCalls = kru::bench::RegistryCalls();
            state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
            if (result != S_OK) {
                state.SkipWithError(("Refresh returned " + std::to_string(result)).c_str());
                return;
            }
        }
        // What was timed must be what the name says: every board entered
        // with its four channels.
        const size_t interfaces = CountObjects(host.database(), InterfaceObjectType);
        const size_t channels = CountObjects(host.database(), ChannelObjectType);
        if (interfaces != shape.boards || channels != 4 * shape.boards) {
            state.SkipWithError(
                ("entered " + std::to_string(interfaces) + " interfaces and " + std::to_string(channels) + " channels")
                    .c_str());
            return;
        }
        if (host.database().outstandingReferences() != 0) {
            state.SkipWithError("the module kept host references");
            return;
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    state.counters["boards"] = static_cast<double>(shape.boards);
    state.counters["values"] = static_cast<double>(shape.values);
    state.counters["registry_calls"] = static_cast<double>(registryCalls);
    // Seconds per board: the rate inverted.
    state.counters["per_board"] = benchmark::Counter(
        static_cast<double>(shape.boards), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RefreshKnownBoards(benchmark::State& state) { RunRefreshes(state, /*known=*/true); }
void RefreshNewBoards(benchmark::State& state) { RunRefreshes(state, /*known=*/false); }

// Known boards against boards and against values, up to a key of 10,000
// values; the 50-board row also at 100 and 3,000 values for the curve.
void KnownSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"boards", "values"})
        ->ArgsProduct({{1, 10, 50}, {10, 1000, 10000}})
        ->Args({50, 100})
        ->Args({50, 3000})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// New boards ask for every name with a scan of the whole key, as the
// driver's map requires: at 10,000 values one refresh of 50 new boards
// would take minutes, so they stop at 1000.
void NewSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"boards", "values"})
        ->ArgsProduct({{1, 10, 50}, {10, 1000}})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(RefreshKnownBoards)->Apply(KnownSizes);
BENCHMARK(RefreshNewBoards)->Apply(NewSizes);

}  // namespace

BENCHMARK_MAIN();
