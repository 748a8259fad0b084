// Defining and committing dictionaries of growing size through the exported
// calls: shapes that once took quadratic time in the writer or in the
// definition calls, each at sizes ten times apart so that the growth of the
// time shows. An iteration writes a whole file: open, define, commit, close.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "bench_files.h"
#include "qoraio32.h"

namespace {

std::string OutputPath() { return gBenchDirectory + "/committed.qsf"; }

// Runs define between opening and committing a new file; false on failure.
bool WriteFile(const std::function<bool(int)>& define) {
    int handle = -1;
    if (qoraOpenWrite(OutputPath().c_str(), &handle) != QORA_STATUS_OK) return false;
    const bool defined = define(handle) && qoraCommitHeader(handle) == QORA_STATUS_OK;
    return qoraCloseWrite(handle) == QORA_STATUS_OK && defined;
}

// n string variables of a width, named from one prefix.
bool Strings(int handle, int n, int width, const char* prefix) {
    for (int i = 0; i < n; ++i)
        if (qoraSetVarName(handle, (prefix + std::to_string(i)).c_str(), width) != QORA_STATUS_OK)
            return false;
    return true;
}

// Very long strings of the largest width: 131 segments each, all named from
// the same five bytes.
bool VeryLongStrings(int handle, int n) { return Strings(handle, n, 32767, "LongText"); }

// Strings of three segments whose names share their first five bytes.
bool CommonPrefixStrings(int handle, int n) { return Strings(handle, n, 600, "CommonPrefix"); }

// Numeric variables whose long names share their first eight bytes, so that
// all but one take a numbered short name.
bool SharedLongNames(int handle, int n) {
    for (int i = 0; i < n; ++i)
        if (qoraSetVarName(handle, ("LongName" + std::to_string(i)).c_str(), 0) != QORA_STATUS_OK)
            return false;
    return true;
}

// One numeric variable given n labels one call at a time, in ascending or
// descending order of the values.
bool Labels(int handle, int n, bool descending) {
    if (qoraSetVarName(handle, "v", 0) != QORA_STATUS_OK) return false;
    for (int i = 0; i < n; ++i)
        if (qoraSetVarNValueLabel(handle, "v", descending ? n - i : i,
                                  ("label " + std::to_string(i)).c_str()) != QORA_STATUS_OK)
            return false;
    return true;
}
bool LabelsOneByOne(int handle, int n) { return Labels(handle, n, false); }
bool LabelsDescending(int handle, int n) { return Labels(handle, n, true); }

// n multiple category sets over the same two variables, one call each.
bool SetsOneByOne(int handle, int n) {
    const char* const members[] = {"a", "b"};
    if (qoraSetVarName(handle, "a", 0) != QORA_STATUS_OK ||
        qoraSetVarName(handle, "b", 0) != QORA_STATUS_OK)
        return false;
    for (int i = 0; i < n; ++i)
        if (qoraAddMultRespDefN(handle, ("$set" + std::to_string(i)).c_str(), "", 0, 0, members,
                                2) != QORA_STATUS_OK)
            return false;
    return true;
}

void Commit(benchmark::State& state, const std::function<bool(int, int)>& define) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        if (!WriteFile([&](int handle) { return define(handle, n); })) {
            state.SkipWithError("writing the file failed");
            break;
        }
    }
    unlink(OutputPath().c_str());
    state.SetComplexityN(n);
}

// The first case appended to a file of n very long strings; opening the
// file, which reads the dictionary, is left out of the timing.
void AppendAfterVeryLongStrings(benchmark::State& state) {
    const int n = int(state.range(0));
    if (!WriteFile([n](int handle) { return VeryLongStrings(handle, n); }))
        state.SkipWithError("writing the file failed");
    for (auto _ : state) {
        state.PauseTiming();
        int handle = -1;
        const int opened = qoraOpenAppend(OutputPath().c_str(), &handle);
        state.ResumeTiming();
        if (opened != QORA_STATUS_OK || qoraCommitCaseRecord(handle) != QORA_STATUS_OK ||
            qoraCloseAppend(handle) != QORA_STATUS_OK) {
            state.SkipWithError("appending a case failed");
            break;
        }
    }
    unlink(OutputPath().c_str());
    state.SetComplexityN(n);
}

void Sizes(benchmark::internal::Benchmark* b, int64_t first, int64_t last) {
    b->RangeMultiplier(10)->Range(first, last)->Unit(benchmark::kMillisecond);
    b->UseRealTime()->Complexity(benchmark::oNLogN);
}
void Large(benchmark::internal::Benchmark* b) { Sizes(b, 10000, 1000000); }
// Each string is 4 KiB of case data and about 130 KiB of dictionary.
void Wide(benchmark::internal::Benchmark* b) { Sizes(b, 10, 1000); }

BENCHMARK_CAPTURE(Commit, VeryLongStrings, VeryLongStrings)->Apply(Wide);
BENCHMARK(AppendAfterVeryLongStrings)->Apply(Wide);
BENCHMARK_CAPTURE(Commit, CommonPrefixStrings, CommonPrefixStrings)->Apply(Large);
// Past a million variables the numbered short names share their stems.
BENCHMARK_CAPTURE(Commit, SharedLongNames, SharedLongNames)->Apply(Large)->Arg(2000000);
BENCHMARK_CAPTURE(Commit, LabelsOneByOne, LabelsOneByOne)->Apply(Large);
BENCHMARK_CAPTURE(Commit, LabelsDescending, LabelsDescending)->Apply(Large);
BENCHMARK_CAPTURE(Commit, SetsOneByOne, SetsOneByOne)->Apply(Large);

}  // namespace
