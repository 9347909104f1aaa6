#include "core/SessionMachine.h"

#include <benchmark/benchmark.h>

namespace {

// A whole dictation's worth of events; a floor for the cost of the state rules.
void BM_SessionMachineDictation(benchmark::State& state) {
    using E = quillvoce::SessionEvent;
    quillvoce::SessionMachine machine;
    for (auto _ : state) {
        for (E e : {E::toggle, E::recordingStarted, E::stopped, E::transcribed, E::inserted}) {
            benchmark::DoNotOptimize(machine.handle(e));
        }
    }
}
BENCHMARK(BM_SessionMachineDictation);

} // namespace
