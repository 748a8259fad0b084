// Adding attributes one call at a time to a file being defined: n names of
// the file, n values of one file attribute, n names of one variable. Each
// call should cost the same however many came before it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "bench_files.h"
#include "qoraio32.h"

namespace {

enum Shape { kFileNames, kFileValues, kVariableNames };

void AddAttributes(benchmark::State& state, Shape shape) {
    const int n = int(state.range(0));
    const std::string path = gBenchDirectory + "/attributes.qsf";
    for (auto _ : state) {
        state.PauseTiming();
        int handle = -1;
        if (qoraOpenWrite(path.c_str(), &handle) != QORA_STATUS_OK ||
            qoraSetVarName(handle, "v", 0) != QORA_STATUS_OK) {
            state.SkipWithError("cannot define the file");
            break;
        }
        state.ResumeTiming();
        for (int i = 0; i < n; ++i) {
            const std::string name = "a" + std::to_string(i);
            const int status =
                shape == kFileNames    ? qoraAddFileAttribute(handle, name.c_str(), -1, "x")
                : shape == kFileValues ? qoraAddFileAttribute(handle, "a", i + 1, "x")
                                       : qoraAddVarAttribute(handle, "v", name.c_str(), -1, "x");
            if (status != QORA_STATUS_OK) state.SkipWithError("an attribute was refused");
        }
        state.PauseTiming();
        qoraCloseWrite(handle);
        unlink(path.c_str());
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

// A value subscript goes up to 65535.
void Sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
    b->UseRealTime()->Complexity(benchmark::oNLogN);
}

BENCHMARK_CAPTURE(AddAttributes, FileNames, kFileNames)->Apply(Sizes);
BENCHMARK_CAPTURE(AddAttributes, FileValues, kFileValues)
    ->RangeMultiplier(8)
    ->Range(1000, 64000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oNLogN);
BENCHMARK_CAPTURE(AddAttributes, VariableNames, kVariableNames)->Apply(Sizes);

}  // namespace
